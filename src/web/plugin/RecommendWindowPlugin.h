#pragma once
// Entry of the web plugin library: hands out recommendation windows.

#include "web/RecommendWindowFactory.h"

#include <QObject>

namespace tarno::web {

class RecommendWindowPlugin : public QObject, public RecommendWindowFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TarnoRecommendWindowFactory_iid)
    Q_INTERFACES(tarno::web::RecommendWindowFactory)
public:
    QWidget* createRecommendWindow(QWidget* owner, const QString& address, RecommendScriptHandlers handlers) override;
};

} // namespace tarno::web

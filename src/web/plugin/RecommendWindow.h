#pragma once
// "Tarno_推荐": a plain resizable window whose whole client area is the web
// view of the recommendation page.

#include "web/RecommendWindowFactory.h"

#include <QWidget>

class QWebEngineView;

namespace tarno::web {

class RecommendWindow : public QWidget {
    Q_OBJECT
public:
    RecommendWindow(QWidget* owner, const QString& address, RecommendScriptHandlers handlers);

private:
    QWebEngineView* view;
};

} // namespace tarno::web

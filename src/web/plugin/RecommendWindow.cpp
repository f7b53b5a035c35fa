#include "web/plugin/RecommendWindow.h"

#include "web/plugin/RecommendPage.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace tarno::web {

RecommendWindow::RecommendWindow(QWidget* owner, const QString& address, RecommendScriptHandlers handlers)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("RecommendWindow"));
    setWindowTitle(QStringLiteral("Tarno_推荐"));
    // The page is loaded once and the window cannot open again in this run,
    // so its web engine memory goes back when the user closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(843, 523);

    view = new QWebEngineView(this);
    view->setObjectName(QStringLiteral("view"));
    view->setPage(new RecommendPage(std::move(handlers), this, view));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    // The view is the only control, so Tab stays inside the page.
    setFocusProxy(view);
    view->load(QUrl::fromUserInput(address));
}

} // namespace tarno::web

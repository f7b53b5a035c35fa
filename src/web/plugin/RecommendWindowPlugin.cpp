#include "web/plugin/RecommendWindowPlugin.h"

#include "web/plugin/RecommendWindow.h"

#include <QCoreApplication>
#include <QOpenGLContext>

// Qt's own setter of the program-wide shared OpenGL context. It has no public
// header, but it is exported and is what the web engine itself calls when it
// starts before the application object.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace tarno::web {
namespace {

// The web engine expects a context shared with the whole program, which Qt
// makes only when asked before the application object exists. Tarno starts
// the web engine long after that, from this library, so without a shared
// context the engine would dereference a null one. Making it here keeps the
// program itself free of anything the web engine needs.
void ensureSharedGlContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create(); // a context that cannot be created still reports a format
    qt_gl_set_global_share_context(context);
}

} // namespace

QWidget* RecommendWindowPlugin::createRecommendWindow(QWidget* owner, const QString& address,
                                                      RecommendScriptHandlers handlers)
{
    ensureSharedGlContext();
    return new RecommendWindow(owner, address, std::move(handlers));
}

} // namespace tarno::web

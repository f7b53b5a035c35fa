#pragma once
// Our own look for the on-screen list: a dark panel with a thin accent
// line, a muted header and a list whose selection is easy to spot over any
// game. Translucency comes from the window's opacity, which only a
// compositing manager honours, so without one the panel is simply opaque
// (never a black or garbled background).

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;
class QListWidget;

namespace tarno::overlays {

class ListSkinKit {
public:
    static QFont headerFont();
    static QFont itemFont();
    static QColor defaultTextColour();
    static constexpr double PanelOpacity = 0.88;

    static void skinHeader(QLabel* header);
    static void skinList(QListWidget* list, const QColor& textColour);

    // The kit's window control: lies under every other child and paints the
    // whole window's frame and background.
    class Frame : public QWidget {
    public:
        explicit Frame(QWidget* window);

    protected:
        void paintEvent(QPaintEvent*) override;
    };
};

} // namespace tarno::overlays

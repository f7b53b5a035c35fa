#pragma once
// Placeholder main window until the clip list window lands.

#include <QWidget>

namespace tarno::cliplist {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace tarno::cliplist

#pragma once
// "常见问题": the usage instructions as one picture, a tip corner and a line
// that opens the maker's site. Fixed size; opened modally by the main window.

#include "platform/Shell.h"
#include "tarno/BuildSettings.h"

#include <QDialog>

#include <string>

class QLabel;

namespace tarno::help {

class LinkLabel;

class FaqWindow : public QDialog {
    Q_OBJECT
public:
    explicit FaqWindow(platform::Shell& shell, QWidget* parent = nullptr, std::string siteAddress = build::SiteAddress);

private:
    platform::Shell& shell;
    std::string siteAddress;
    QLabel* instructions;  // 图片框1
    QLabel* tipCaption;    // 标签2
    QLabel* tipImage;      // 图片框2
    QLabel* spareLabel;    // 标签1
    LinkLabel* siteLink;   // 透明标签1
};

// What the main window's "2.1新版使用说明(必看)" does: shows the FAQ window
// modally, owned by `owner`, and returns once it is closed.
void showFaqWindow(QWidget* owner, platform::Shell& shell);

} // namespace tarno::help

#pragma once
// Qt's own texts (the buttons and labels of standard dialogs: the folder
// chooser, the colour dialog, Yes/No) in Chinese, like the rest of Tarno.

class QCoreApplication;

namespace tarno::app {

// Loads qtbase's zh_CN catalogue from Qt's translations folder; without it
// (the package with Qt's translations is missing) the dialogs stay English.
void installQtTranslations(QCoreApplication& app);

} // namespace tarno::app

/*
 * Gives the scripts of a web page two extra functions and shows the page's dialogs as plain-text
 * boxes. The constructor draws a random tag and injects a wrapper that carries it. A call to
 * either function then arrives in javaScriptAlert as tag, kind letter and text, and goes to the
 * matching handler; other alerts get a box. Both sides must hold the same tag, so it is drawn once
 * and kept by the page object.
 */
#include "web/plugin/RecommendPage.h"

#include "web/PageDialog.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace tarno::web {
namespace {

QString randomTag()
{
    // Each 32-bit number is padded to eight hex digits (0x1f gives "0000001f"), so the tag has a
    // fixed length of 6 + 32 + 1 = 39 characters. None of them needs escaping inside the quoted
    // JavaScript string.
    QString tag = QStringLiteral("tarno-");
    for (int i = 0; i < 4; ++i)
        tag += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return tag + u':';
}

// Runs before any script of the page, so the original alert is kept even
// when the page replaces window.alert later. String() is the script's own
// conversion of any argument (undefined when none is passed).
QString wrapperScript(const QString& tag)
{
    return QStringLiteral(R"JS((function () {
  'use strict';
  var say = window.alert.bind(window);
  var tag = '%1';
  window.GGTCURL = function (value) { say(tag + 'C' + String(value)); };
  window.GGTXXK = function (value) { say(tag + 'X' + String(value)); };
})();)JS")
        .arg(tag);
}

// Like every box of Tarno without a caption of its own.
const QString PageCaption = QStringLiteral("信息：");

bool askPlain(QWidget* parent, const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, PageCaption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // Closing the box in another way than OK counts as a refusal, so confirm() gives the script
    // false.
    return runPageDialog(parent, box) == QMessageBox::Ok;
}

} // namespace

RecommendPage::RecommendPage(RecommendScriptHandlers handlers, QWidget* window, QObject* parent)
    : QWebEnginePage(parent), handlers(std::move(handlers)), window(window), tag(randomTag())
{
    QWebEngineScript script;
    script.setName(QStringLiteral("tarno-functions"));
    script.setSourceCode(wrapperScript(tag));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Functions set in an isolated world would not be visible to the page's own scripts.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts().insert(script);
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

bool RecommendPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void RecommendPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    // The bare tag has no kind letter and is shown as an ordinary alert; this keeps the at() below
    // in range. With a 39-character tag the letter is at index 39 and the text starts at 40,
    // possibly empty.
    if (!msg.startsWith(tag) || msg.size() == tag.size()) {
        askPlain(window, msg, QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    const QChar kind = msg.at(tag.size());
    const QString text = msg.mid(tag.size() + 1);
    if (kind == u'C' && handlers.openLink)
        handlers.openLink(text);
    else if (kind == u'X' && handlers.showMessage)
        handlers.showMessage(window, text);
}

bool RecommendPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    return askPlain(window, msg, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel);
}

bool RecommendPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result)
{
    QInputDialog dialog(window);
    dialog.setWindowTitle(PageCaption);
    dialog.setLabelText(msg);
    dialog.setTextValue(defaultValue);
    // QLabel guesses the format by default and would render HTML. The label exists only once its
    // text is set, so this loop comes after setLabelText.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // On cancel *result stays untouched and the script's prompt() returns null.
    if (runPageDialog(window, dialog) != QDialog::Accepted)
        return false;
    *result = dialog.textValue();
    return true;
}

} // namespace tarno::web

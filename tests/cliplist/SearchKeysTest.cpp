// Ctrl+F and Esc of the search field, typed on the test display's keyboard.
#include "WindowFixture.h"
#include "cliplist/ListFile.h"
#include "support/KeyInjector.h"

#include <QLineEdit>
#include <QTest>
#include <QTreeView>

using namespace tarno;
using test::keyDown;
using test::keyUp;
using test::waitUntilWithEvents;

namespace {

// Types real key events at a window whose list holds three clips, then polls the event loop until
// the field's text, the focus and the number of rows shown settle. SetUp gets the window active
// with focus in the list, because injected keys go to whatever holds the keyboard focus.
class SearchKeysTest : public test::WindowFixture {
protected:
    void SetUp() override
    {
        std::vector<cliplist::ClipEntry> rows;
        // Rows are numbered before they are pushed, so they get "0", "1" and "2".
        for (const char* name : {"你好.mp3", "开场2.mp3", "再见.mp3"})
            rows.push_back({std::to_string(rows.size()), name, "", "/m/" + std::string(name), 0});
        // Written before open(), so the window finds the list when it is built.
        dir.write("Documents/DURO/Music/MuList.txt", cliplist::formatListFile(rows));
        open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(test::focusWindow(window->winId()));
        ASSERT_TRUE(waitUntilWithEvents([&] { return window->isActiveWindow(); }));
        control("list")->setFocus();
        ASSERT_TRUE(waitUntilWithEvents([&] { return control("list")->hasFocus(); }));
    }
    void TearDown() override { window.reset(); }

    int shownRows() const { return control<QTreeView>("list")->model()->rowCount(); }
    // Releases in reverse order: for Control_L, f the f goes up first, so Ctrl is held for the
    // whole stroke.
    static void press(const std::vector<std::string>& keys)
    {
        for (const std::string& k : keys)
            ASSERT_TRUE(keyDown(k));
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            ASSERT_TRUE(keyUp(*k));
    }
};

TEST_F(SearchKeysTest, CtrlFGoesToTheFieldAndEscEmptiesIt)
{
    QLineEdit* field = window->searchField();
    press({"Control_L", "f"});
    ASSERT_TRUE(waitUntilWithEvents([&] { return field->hasFocus(); })) << "Ctrl+F puts the focus in the field";

    press({"n"});
    press({"h"});
    EXPECT_TRUE(waitUntilWithEvents([&] { return field->text() == QStringLiteral("nh"); }));
    // Only 你好.mp3 is left, whose pinyin (ni hao) has the initials n and h.
    EXPECT_TRUE(waitUntilWithEvents([&] { return shownRows() == 1; }));

    press({"Escape"});
    EXPECT_TRUE(waitUntilWithEvents([&] { return field->text().isEmpty(); })) << "Esc empties the field";
    EXPECT_TRUE(waitUntilWithEvents([&] { return shownRows() == 3; }));

    // Ctrl+F again, from the list, selects what the field holds, so typing
    // replaces it.
    press({"k"});
    ASSERT_TRUE(waitUntilWithEvents([&] { return field->text() == QStringLiteral("k"); }));
    // Takes the focus off the field, so the next wait proves that Ctrl+F moved it back.
    control("list")->setFocus();
    ASSERT_TRUE(waitUntilWithEvents([&] { return control("list")->hasFocus(); }));
    press({"Control_L", "f"});
    ASSERT_TRUE(waitUntilWithEvents([&] { return field->hasFocus(); }));
    press({"z"});
    // Had the old text not been selected, this would read "kz" or "zk".
    EXPECT_TRUE(waitUntilWithEvents([&] { return field->text() == QStringLiteral("z"); }));
    EXPECT_TRUE(waitUntilWithEvents([&] { return shownRows() == 1; }));
}

} // namespace

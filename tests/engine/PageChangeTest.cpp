// Pages that move or speak under a run: a reload, a form rendered anew, a page loading, the
// page's own alert box. The run stops before its next key and says what happened.
#include "EngineFixture.h"
#include "FillMessages.h"

namespace karvo::test {
namespace {

using pages::characteristicsInput;

const std::string alertText = "คะแนนต้องไม่เป็น 0\nกรุณากรอกใหม่";

// Chromium reads a document as one "￼" for each element it holds.
void focusTheDocument(SimPage& page) {
    page.node(page.webArea()).value = "￼￼";
    page.setFocus(page.webArea());
}

// The page renders its form anew: every input is replaced by a fresh one of the same id, and
// the focus is left on the document.
void renderFormAnew(SimPage& page) {
    const auto form = page.node(page.webArea()).children.front();
    std::vector<std::string> ids;
    for (auto child : page.node(form).children)
        if (page.node(child).role == SimPage::Role::input)
            ids.push_back(page.node(child).domId);
    page.remove(form);
    const auto fresh = page.add(page.webArea(), SimPage::Role::group);
    for (const auto& id : ids)
        page.addInput(fresh, id);
    focusTheDocument(page);
}

// The page replaces the input just written into and focuses the new one.
void replaceFocusedInput(SimPage& page) {
    const auto old = page.focus();
    const auto parent = page.node(old).parent;
    const std::string id = page.node(old).domId;
    page.remove(old);
    page.setFocus(page.addInput(parent, id));
}

struct Case {
    const char* name;
    bool scoreTable;
    int afterKeys; // the page changes right after this many keys
    std::function<void(SimPage&)> change;
    Log keys; // every key the run presses
    QString message;
};

class PageChange : public EngineFixture, public ::testing::WithParamInterface<Case> {};

// Sequential: one row of four cells into field1..field4 (⌘A ⌘V Tab each). Score table: two rows
// of headings 1 and 2 from row ctl02 (⌘A ⌘V, then one Tab to each next target).
TEST_P(PageChange, StopsBeforeTheNextKeyAndSaysWhatThePageDid) {
    const Case& c = GetParam();
    desktop(c.scoreTable ? pages::characteristics({.rows = 4, .ticked = {1, 2}}) : pages::form(4));
    sim().setPasteboard("user");
    focus(c.scoreTable ? characteristicsInput(2, 1) : "field1");
    sim().afterKey(c.afterKeys, [&] { sim().withPage([&](SimPage& page) { c.change(page); }); });

    run(c.scoreTable ? "1\t2\n3\t0" : "1\t2\t3\t4",
        c.scoreTable ? PageMode::automatic : PageMode::sequential);

    EXPECT_EQ(engine().lastMessage(), c.message) << engine().lastMessage().toStdString();
    EXPECT_EQ(engine().statusKind(), StatusKind::failed);
    EXPECT_FALSE(showed(messages::finished(false)));
    EXPECT_EQ(sim().keys(), c.keys);
    EXPECT_EQ(sim().pasteboard(), "user");
}

const Log firstValue{"⌘A", "⌘V"};
const Log firstCell{"⌘A", "⌘V", "Tab"};

INSTANTIATE_TEST_SUITE_P(
    Runs, PageChange,
    ::testing::Values(
        // A page that moved after a Tab is checked from the cell the Tab left: its value may
        // have gone with the page (the form rendered anew holds none of them).
        Case{"DocumentFocusedAfterATab", false, 3, focusTheDocument, firstCell,
             messages::pageMoved(1, 1, false)},
        Case{"DocumentFocusedAfterAPaste", false, 2, focusTheDocument, firstValue,
             messages::pageMoved(1, 1, false)},
        // The same when the move shows only in the read-back of the next value.
        Case{"DocumentFocusedAfterTheSecondPaste", false, 5, focusTheDocument, firstCell + firstValue,
             messages::pageMoved(1, 1, false)},
        Case{"FormRenderedAnewAfterATab", false, 6, renderFormAnew, firstCell + firstCell,
             messages::pageMoved(1, 2, false)},
        Case{"PageLoadingAfterATab", false, 3, [](SimPage& page) { page.setLoading(true); }, firstCell,
             messages::pageMoved(1, 1, false)},
        Case{"AlertAfterTheSecondValue", false, 5, [](SimPage& page) { page.showDialog(alertText); },
             firstCell + firstValue, messages::pageSpoke(alertText, 1, 2, false)},
        Case{"AlertAfterTheLastTab", false, 12, [](SimPage& page) { page.showDialog(alertText); },
             firstCell + firstCell + firstCell + firstCell, messages::pageSpoke(alertText, 1, 4, false)},
        Case{"TableInputReplacedAfterAPaste", true, 2, replaceFocusedInput, firstValue,
             messages::pageMoved(1, 1, true)},
        Case{"TableInputReplacedAfterTheSecondPaste", true, 5, replaceFocusedInput, firstCell + firstValue,
             messages::pageMoved(1, 1, true)},
        Case{"TableDocumentFocusedAfterATab", true, 3, focusTheDocument, firstCell,
             messages::pageMoved(1, 1, true)},
        // From heading 2 of the first row the Tabs pass eight inputs and a name: the change
        // after the fifth of them is named at the write the Tabs left.
        Case{"TableDocumentFocusedOnTheWayToTheNextRow", true, 10, focusTheDocument,
             firstCell + firstValue + Log(5, "Tab"), messages::pageMoved(1, 2, true)},
        Case{"TableAlertAfterTheSecondValue", true, 5, [](SimPage& page) { page.showDialog(alertText); },
             firstCell + firstValue, messages::pageSpoke(alertText, 1, 2, true)},
        // From heading 2 of the first row to heading 1 of the next: eight more inputs and the
        // student's name.
        Case{"TableAlertAfterTheLastValue", true, 20, [](SimPage& page) { page.showDialog(alertText); },
             firstCell + firstValue + Log(10, "Tab") + firstCell + firstValue,
             messages::pageSpoke(alertText, 2, 2, true)}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A Tab onto a button: the value goes nowhere, as before, but the message names the field
// instead of quoting the button's label as if it were a value.
TEST_F(EngineFixture, SequentialTabOntoAButtonStopsWithoutQuotingItsLabel) {
    auto page = pages::form(3);
    page.node(page.addBefore(page.find("field2"), SimPage::Role::button)).value = "บันทึก";
    desktop(std::move(page));
    focus("field1");

    run("1\t2\t3", PageMode::sequential);

    EXPECT_EQ(engine().lastMessage(), messages::cellTakesNoText(1, 2));
    EXPECT_EQ(sim().keys(), firstCell + firstValue);
    EXPECT_EQ(value("field2"), "");
}

TEST(FillMessages, PageMovedAndSpokeNameTheirPlaceAndQuoteTheBoxOnOneLine) {
    EXPECT_EQ(messages::pageMoved(5, 1, false),
              QStringLiteral("หน้าเว็บเปลี่ยนไประหว่างกรอก (โหลดใหม่หรือเปลี่ยนฟอร์ม) หยุดที่แถว 5 ช่อง 1 "
                             "กรุณาตรวจค่าที่กรอกแล้ว แล้วเริ่มใหม่"));
    EXPECT_EQ(messages::pageMoved(2, 4, true),
              QStringLiteral("หน้าเว็บเปลี่ยนไประหว่างกรอก (โหลดใหม่หรือเปลี่ยนฟอร์ม) หยุดที่แถว 2 หัวข้อ 4 "
                             "กรุณาตรวจค่าที่กรอกแล้ว แล้วเริ่มใหม่"));
    EXPECT_EQ(messages::pageSpoke("ค่าต้องอยู่ระหว่าง 0-3\n  กรุณาแก้ไข", 2, 4, true),
              QStringLiteral("หน้าเว็บแจ้งว่า \"ค่าต้องอยู่ระหว่าง 0-3 กรุณาแก้ไข\" จึงหยุดกรอกที่แถว 2 หัวข้อ 4"));
    const std::string longText(500, 'x');
    EXPECT_EQ(messages::pageSpoke(longText, 1, 3, false), QStringLiteral("หน้าเว็บแจ้งว่า \"") +
                                                              QString(messages::maxQuotedCharacters, 'x') +
                                                              QStringLiteral("…\" จึงหยุดกรอกที่แถว 1 ช่อง 3"));
    EXPECT_EQ(messages::pageSpoke("", 1, 1, false), QStringLiteral("หน้าเว็บแจ้งว่า \"\" จึงหยุดกรอกที่แถว 1 ช่อง 1"));
}

} // namespace
} // namespace karvo::test

#pragma once

// The fill roads every desktop runs the same way: a score table filled then cleared, the
// reading page from its second ticked heading, an ordinary form in tab order, and pages that
// move, speak or are slow under a run. Each desktop's test program derives its fixture from
// FillRoads and names a case for each.
#include "FillFixture.h"
#include "FillMessages.h"
#include "PageExpectations.h"

#include <QTest>

#include <cstdio>
#include <map>
#include <string>

namespace karvo::e2e {

class FillRoads : public FillFixture {
protected:
    using FillFixture::FillFixture;

    void tickedHeadingsOfTwoRowsThenClearTheSameCells() {
        prepare("table.html?kind=characteristics&rows=4&ticked=1,2,5", characteristicsTitle, 40, q(2, 1),
                "3\t2\t1\n2\t3\t0\n");
        const auto empty = page_->inputValues();
        const std::map<std::string, std::string> written{{q(2, 1), "3"}, {q(2, 2), "2"}, {q(2, 5), "1"},
                                                         {q(3, 1), "2"}, {q(3, 2), "3"}, {q(3, 5), "0"}};

        auto filled = run();
        EXPECT_TRUE(filled.shows(done)) << filled.shownTexts.join(" | ").toStdString();
        const auto afterFill = page_->inputValues();
        expectChanges(empty, afterFill, written);

        ASSERT_TRUE(page_->focus(q(2, 1)));
        auto cleared = run(true);
        EXPECT_TRUE(cleared.shows(clearDone)) << cleared.shownTexts.join(" | ").toStdString();
        expectChanges(
            afterFill, page_->inputValues(),
            {{q(2, 1), ""}, {q(2, 2), ""}, {q(2, 5), ""}, {q(3, 1), ""}, {q(3, 2), ""}, {q(3, 5), ""}});
    }

    void readingPageFromTheSecondTickedHeading() {
        prepare("table.html?kind=reading&rows=4&ticked=2,4", readingTitle, 20, l(3, 2), "1\t3\n2\t2\n");
        const auto before = page_->inputValues();
        auto outcome = run();
        EXPECT_TRUE(outcome.shows(done)) << outcome.shownTexts.join(" | ").toStdString();
        expectChanges(before, page_->inputValues(),
                      {{l(3, 2), "1"}, {l(3, 4), "3"}, {l(4, 2), "2"}, {l(4, 4), "2"}});
    }

    // An empty cell leaves its field as it was; Thai text and inner spaces arrive unchanged.
    void ordinaryFormInTabOrderKeepsTextAsCopied() {
        prepare("form.html", "แบบบันทึกข้อมูลนักเรียน", 9, "r1c1", "สมชาย  ใจดี\tก\t12 5\nข\t\tค่า เฉลี่ย\n");
        const auto before = page_->inputValues();
        ASSERT_EQ(before.at("r2c2"), "เดิม");
        auto outcome = run();
        EXPECT_TRUE(outcome.shows(done)) << outcome.shownTexts.join(" | ").toStdString();
        expectChanges(
            before, page_->inputValues(),
            {{"r1c1", "สมชาย  ใจดี"}, {"r1c2", "ก"}, {"r1c3", "12 5"}, {"r2c1", "ข"}, {"r2c3", "ค่า เฉลี่ย"}});
    }

    // A Thai-only keyboard layout (X11) has no a or v: select-all still replaces what a field
    // held, and the paste still arrives.
    void thaiOnlyLayoutStillSelectsAndPastes() {
        prepare("form.html", "แบบบันทึกข้อมูลนักเรียน", 9, "r2c1", "45\tสมหญิง\n");
        const auto before = page_->inputValues();
        ASSERT_EQ(before.at("r2c2"), "เดิม");
        const auto previous = E2eSession::setKeyboardLayout(QStringLiteral("th"));
        ASSERT_TRUE(previous) << "setxkbmap could not switch the layout";
        auto outcome = run();
        E2eSession::setKeyboardLayout(*previous);
        EXPECT_TRUE(outcome.shows(done)) << outcome.shownTexts.join(" | ").toStdString();
        expectChanges(before, page_->inputValues(), {{"r2c1", "45"}, {"r2c2", "สมหญิง"}});
    }

    // The form moves once r1c2 changes, on the Tab that leaves it (`how`: form.html's
    // rerender or reload): the run stops and says the page moved, naming the last value it
    // read back, r1c2; what it typed stays, and nothing is typed into the new form. A
    // posted-back page stays live until the new one arrives, so 13 may go into the page that
    // leaves and read back there: the run then names r1c3. Either way every cell after the
    // named one is as it was.
    // leavingUnseen: a browser that shows nothing of a page being left until its next page
    // is there (Firefox paced by the page): values typed meanwhile went into the page that
    // left, so the run stops somewhere after r1c2 and is only held to never ending green and
    // to typing nothing into the new form.
    void aFormThatMovesStopsTheRunBeforeItsNextKey(const char* how, bool leavingUnseen = false) {
        prepare(QString("form.html?%1=r1c2").arg(how), formTitle, 9, "r1c1", "11\t12\t13\n21\t22\t23\n");
        const auto before = page_->inputValues();
        auto outcome = run();
        const bool postedBack = QByteArray(how) == "reload";
        const bool named = outcome.shows(messages::pageMoved(1, 2, false)) ||
                           (postedBack && outcome.shows(messages::pageMoved(1, 3, false)));
        if (leavingUnseen && !named) {
            std::printf("the page was left unseen: %s\n",
                        outcome.shownTexts.join(" | ").toUtf8().constData());
            EXPECT_FALSE(outcome.shows(done));
        } else {
            EXPECT_TRUE(named) << outcome.shownTexts.join(" | ").toStdString();
        }
        ASSERT_TRUE(page_->find(formTitle, 9));
        expectChanges(before, page_->inputValues(), {{"r1c1", "11"}, {"r1c2", "12"}});
    }

    // The same post-back answered 1.5 s late: the page that is left takes keys until the new
    // one arrives, and would swallow 13 and all that follows. The run stops at r1c2, the cell
    // whose Tab sent the form, or at r1c3 when the browser still announced the Tab into it
    // and 13 went into the page being left; nothing after the named cell is typed there,
    // and the new page holds 11 and 12.
    void aFormPostedBackSlowlyTakesNothingMeanwhile() {
        prepare("form.html?reload=r1c2&answer=1500", formTitle, 9, "r1c1", "11\t12\t13\n21\t22\t23\n");
        const auto before = page_->inputValues();
        auto outcome = run();
        const std::map<std::string, std::string> sent{{"r1c1", "11"}, {"r1c2", "12"}};
        const bool namedNext = outcome.shows(messages::pageMoved(1, 3, false));
        EXPECT_TRUE(namedNext || outcome.shows(messages::pageMoved(1, 2, false)))
            << outcome.shownTexts.join(" | ").toStdString();
        // The page being left, unless the new one came first.
        const auto seen = page_->inputValues();
        auto leaving = sent;
        if (namedNext && seen.count("r1c3") && seen.at("r1c3") == "13")
            leaving.emplace("r1c3", "13");
        expectChanges(before, seen, leaving);
        QTest::qWait(2500);
        ASSERT_TRUE(page_->find(formTitle, 9));
        expectChanges(before, page_->inputValues(), sent);
    }

    // The page's own check answers the 0 of heading 2 with an alert box on the Tab that leaves
    // it: the run stops quoting the box, presses nothing into it and leaves it for the teacher.
    // boxMayComeLate: the browser may show its box only after the run's next look, which then
    // finds the focus on the page's document and stops saying the page moved, at heading 2.
    void aScorePageThatSpeaksStopsTheRunAndLeavesItsBox(bool boxMayComeLate = false) {
        prepare("table.html?kind=characteristics&rows=4&ticked=1,2,3&zero=alert", characteristicsTitle, 40,
                q(2, 1), "3\t0\t2\n1\t2\t3\n");
        const auto before = page_->inputValues();
        auto outcome = run();
        const bool quoted = outcome.shows(messages::pageSpoke(zeroScoreAlert, 1, 3, true));
        EXPECT_TRUE(quoted || (boxMayComeLate && outcome.shows(messages::pageMoved(1, 2, true))))
            << outcome.shownTexts.join(" | ").toStdString();
        if (!quoted)
            std::printf("the run did not quote the box: %s\n",
                        outcome.shownTexts.join(" | ").toUtf8().constData());
        const auto answered = [] {
            return E2eSession::testBrowserTitle().value_or("").contains(alertAnswered);
        };
        EXPECT_FALSE(answered()) << "the run answered the page's box";
        answerPageDialog();
        ASSERT_TRUE(QTest::qWaitFor(answered, 5000)) << "the box is not open, or did not take Return";
        expectChanges(before, page_->inputValues(), {{q(2, 1), "3"}, {q(2, 2), "0"}});
    }

    // A page whose script holds its main thread 300 ms on every input event.
    void aSlowPageIsFilledRight() {
        prepare("form.html?slow=300", formTitle, 9, "r1c1", "11\t12\t13\n21\t22\t23\n");
        const auto before = page_->inputValues();
        auto outcome = run();
        EXPECT_TRUE(outcome.shows(done)) << outcome.shownTexts.join(" | ").toStdString();
        expectChanges(
            before, page_->inputValues(),
            {{"r1c1", "11"}, {"r1c2", "12"}, {"r1c3", "13"}, {"r2c1", "21"}, {"r2c2", "22"}, {"r2c3", "23"}});
    }

    // Answers the page's open box as the teacher would, with Return (X11: the box has the
    // keyboard in both browsers).
    virtual void answerPageDialog() { E2eSession::xdotool({"key", "Return"}); }
};

} // namespace karvo::e2e

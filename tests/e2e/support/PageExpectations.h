#pragma once

// What the end-to-end tests expect of the fixture site's pages after a run: the messages,
// the score tables' DOM ids, and the inputs a run may change.
#include "ScoreInputIds.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace karvo::e2e {

inline const QString done = QStringLiteral("เสร็จสิ้น");
inline const QString clearDone = QStringLiteral("ล้างข้อมูลเสร็จสิ้น");
inline const QString noScoreCell =
    QStringLiteral("ไม่พบช่องคะแนนที่เคอร์เซอร์ คลิกช่องหัวข้อแรกของแถวที่จะเริ่มใน Chrome แล้วกดเริ่มใหม่");

inline const std::string characteristicsTitle = "คุณลักษณะอันพึงประสงค์";
inline const std::string readingTitle = "คิดวิเคราะห์";
inline const std::string formTitle = "แบบบันทึกข้อมูลนักเรียน";

// table.html?zero=alert: what its box says, and the end of its title once the box is answered.
inline const std::string zeroScoreAlert = "ไม่อนุญาตให้กรอกคะแนน 0 กรุณาตรวจสอบอีกครั้ง";
inline const QString alertAnswered = QStringLiteral(" (ตอบแล้ว)");

inline std::string q(int row, int column) { return test::characteristicsInputId(row, column); }
inline std::string l(int row, int column) { return test::readingInputId(row, column); }

// Only these inputs differ between two readings of a page, and as given.
inline void expectChanges(const std::map<std::string, std::string>& before,
                          const std::map<std::string, std::string>& after,
                          const std::map<std::string, std::string>& changes) {
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [id, value] : after) {
        SCOPED_TRACE(id);
        auto change = changes.find(id);
        EXPECT_EQ(value, change != changes.end() ? change->second : before.at(id));
    }
    for (const auto& [id, value] : changes)
        EXPECT_TRUE(after.count(id)) << "no input " << id;
}

// The long form's fields in tab order with the value copied for each: row r, cell c holds
// "r" "c" (two or three digits), so a value in a wrong field shows.
inline constexpr int longFormRows = 30;
inline std::vector<std::pair<std::string, std::string>> longFormValues() {
    std::vector<std::pair<std::string, std::string>> values;
    for (int r = 1; r <= longFormRows; ++r)
        for (int c = 1; c <= 3; ++c)
            values.emplace_back("r" + std::to_string(r) + "c" + std::to_string(c),
                                std::to_string(r * 10 + c));
    return values;
}

inline QString longFormData() {
    QString text;
    const auto values = longFormValues();
    for (std::size_t i = 0; i < values.size(); ++i)
        text += QString::fromStdString(values[i].second) + (i % 3 == 2 ? "\n" : "\t");
    return text;
}

// The run filled the first fields of `order` with their values and typed nothing after:
// every later input holds what it held before. Gives how many it filled.
inline std::size_t filledInOrderThenNothing(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after,
                                            const std::vector<std::pair<std::string, std::string>>& order) {
    std::size_t filled = 0;
    while (filled < order.size() && after.at(order[filled].first) == order[filled].second)
        ++filled;
    std::map<std::string, std::string> changes;
    for (std::size_t i = 0; i < filled; ++i)
        changes.insert(order[i]);
    expectChanges(before, after, changes);
    return filled;
}

} // namespace karvo::e2e

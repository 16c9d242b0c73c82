/*
 * Builds the Thai texts that tell the user why a run did not start, how far it is, and where and
 * why it stopped. The functions keep no state and touch neither page nor desktop; they turn the
 * values passed in into one string. Text from the page or the clipboard goes through quotedValue,
 * which bounds its length, and stop places share stopPlace so that they read alike. After a page
 * change, pageChangedAfterValue picks the cell to name, and pageChanged then picks the wording.
 */
#include "FillMessages.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace karvo::messages {
namespace {

// QString::number ignores the locale, so 1234 reads "1234" with no separators. The int counts of
// the callers widen to 64 bits without loss.
QString number(std::int64_t value) { return QString::number(static_cast<qlonglong>(value)); }

} // namespace

// Shortens a value for display to maxQuotedCharacters characters as the reader sees them, adding
// "…" only when something was left out. A value of exactly that many characters stays whole, one
// character more brings the ellipsis, and an empty value stays empty.
QString quotedValue(const std::string& value) {
    // Only the start is converted, ending on a whole UTF-8 sequence: a huge value is never
    // copied whole. A character on screen takes a few code points at most (Thai: up to 3).
    std::size_t head = std::min(value.size(), std::size_t{64} * (maxQuotedCharacters + 1));
    while (head < value.size() && (static_cast<unsigned char>(value[head]) & 0xC0) == 0x80)
        --head;
    // Remembers that bytes were left unconverted, since text alone can no longer tell whether it
    // is the whole value.
    const bool cut = head < value.size();
    const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(head));
    // Counts graphemes, not code units: "กี่" is three code points but one character on screen,
    // and cutting inside it would strip its vowel or tone mark.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype shown = 0;
    for (int count = 0; count < maxQuotedCharacters; ++count) {
        // Gives the end of the next character, or -1 once the text is used up. With a cut value, a
        // character touching the end of text is dropped as well, because its remaining marks may
        // lie in the unconverted bytes.
        const qsizetype next = characters.toNextBoundary();
        // The converted start ran out: whole, or ending in a character it may have split.
        if (next < 0 || (cut && next == text.size()))
            return cut ? text.left(shown) + QStringLiteral("…") : text;
        shown = next;
    }
    // The limit was reached. Without the test on cut, a start that happens to end right here would
    // pass for the whole value.
    return shown == text.size() && !cut ? text : text.left(shown) + QStringLiteral("…");
}

namespace {

// The desktop keeps the switch on past logout; how to put it back off.
QString accessibilityStaysOn() {
    // Starts with a space because callers append it straight after a finished sentence.
    return QStringLiteral(" (สวิตช์นี้จะเปิดค้างไว้ แม้ออกจากระบบแล้วเข้าใหม่ หากต้องการปิดภายหลัง ให้พิมพ์คำสั่ง "
                          "gsettings set org.gnome.desktop.interface toolkit-accessibility false ในเทอร์มินัล)");
}

} // namespace

// Maps a refusal to what the user can do about it. The switch has no default, so a compiler that
// warns about unhandled enumerators can point at a new reason; until it gets a case, it falls to
// the general permission text at the end.
QString refusal(Refusal reason) {
    switch (reason) {
    case Refusal::none:
    // Both reasons share the general request below to grant the Accessibility permission.
    case Refusal::notTrusted:
        break;
    case Refusal::trustNotRecognised:
        return QStringLiteral("ระบบยังไม่รับสิทธิ์ Accessibility ของโปรแกรมนี้ แม้สวิตช์อาจเปิดอยู่แล้ว "
                              "กรุณาลบโปรแกรมออกจากรายการใน System Settings > Privacy & Security > "
                              "Accessibility ด้วยปุ่ม − แล้วเพิ่มใหม่ด้วยปุ่ม + จากนั้นกดเริ่มใหม่");
    case Refusal::accessibilityTurnedOn:
        // Here the switch has already been made and the browser must be restarted; in the next
        // case it is still off and another start is needed. Both add the note that the switch
        // stays on.
        return QStringLiteral("เปิด Accessibility ของระบบให้แล้ว กรุณาปิดเบราว์เซอร์แล้วเปิดใหม่ จากนั้นกดเริ่มใหม่") +
               accessibilityStaysOn();
    case Refusal::accessibilityOff:
        return QStringLiteral("Accessibility ของระบบปิดอยู่ เบราว์เซอร์จึงไม่ให้อ่านหน้าเว็บ "
                              "กดเริ่มอีกครั้งเพื่อให้แอปเปิดให้") +
               accessibilityStaysOn();
    case Refusal::noAccessibilityBus:
        return QStringLiteral(
            "ติดต่อ Accessibility ของระบบไม่ได้ กรุณาเปิด Accessibility ในการตั้งค่าของระบบ แล้วกดเริ่มใหม่");
    case Refusal::noKeyEvents:
        return QStringLiteral("ส่งการกดแป้นพิมพ์ไม่ได้ (ต้องใช้ X11 ที่มี XTest) จึงไม่กรอก");
    case Refusal::noWaylandKeyRoute:
        return QStringLiteral("เดสก์ท็อป Wayland นี้ไม่ให้โปรแกรมส่งการกดแป้นพิมพ์ (ไม่มีแป้นพิมพ์เสมือนหรือ Remote Desktop "
                              "portal) จึงไม่กรอก กรุณาเข้าสู่ระบบแบบ X11 แล้วกดเริ่มกรอกใหม่");
    case Refusal::portalMissing:
        return QStringLiteral("ระบบนี้ไม่มีช่องทางให้โปรแกรมส่งแป้นพิมพ์ (xdg-desktop-portal ที่มี RemoteDesktop) "
                              "จึงไม่กรอก กรุณาติดตั้ง xdg-desktop-portal กับ xdg-desktop-portal-gnome หรือ "
                              "xdg-desktop-portal-kde แล้วออกจากระบบและเข้าใหม่");
    // The order of the instructions matters: the first cell is clicked after the consent window is
    // answered, so that the browser has the focus again when the run starts.
    case Refusal::portalConsentAsked:
        return QStringLiteral("ระบบกำลังขออนุญาตให้โปรแกรมส่งแป้นพิมพ์ กรุณาเลือกอนุญาตการควบคุม (Allow remote "
                              "interaction) แล้วกดแชร์ (Share) ในหน้าต่างที่ขึ้นมา จากนั้นคลิกช่องแรกในเบราว์เซอร์ "
                              "แล้วกดเริ่มกรอกใหม่");
    case Refusal::portalConsentRefused:
        return QStringLiteral("ไม่ได้รับอนุญาตให้ส่งแป้นพิมพ์ (ถูกยกเลิกหรือไม่ได้ตอบ) จึงไม่กรอก "
                              "กดเริ่มกรอกใหม่เพื่อขออนุญาตอีกครั้ง");
    case Refusal::noPostEventAccess:
        return QStringLiteral("ระบบยังไม่ให้โปรแกรมนี้ส่งการกดแป้นพิมพ์ กรุณาเปิดสวิตช์ของโปรแกรมนี้ใน System Settings > "
                              "Privacy & Security > Accessibility (ถ้าเปิดอยู่แล้ว ให้ปิดแล้วเปิดใหม่) "
                              "จากนั้นกดเริ่มใหม่");
    case Refusal::noClipboardForText:
        return QStringLiteral("ระบบนี้ให้โปรแกรมใช้คลิปบอร์ดไม่ได้ จึงกรอกได้เฉพาะตัวเลข (เช่น 87.5, -3) "
                              "โดยพิมพ์ทีละตัว");
    }
    return QStringLiteral("กรุณาอนุญาต Accessibility ใน System Settings > Privacy & Security");
}

QString noData() { return QStringLiteral("ไม่พบข้อมูลสำหรับกรอก"); }

QString noScoreCell() {
    return QStringLiteral("ไม่พบช่องคะแนนที่เคอร์เซอร์ คลิกช่องหัวข้อแรกของแถวที่จะเริ่มใน Chrome แล้วกดเริ่มใหม่");
}

QString stopped() { return QStringLiteral("หยุดแล้ว"); }

// Values that could not be read back do not make the run a failure; their count is added to the
// closing text. With clear false and 2 such values the text ends in "(ตรวจค่าไม่ได้ 2 ช่อง)", with
// 0 it is just "เสร็จสิ้น".
QString finished(bool clear, int unreadableValues) {
    const QString done = clear ? QStringLiteral("ล้างข้อมูลเสร็จสิ้น") : QStringLiteral("เสร็จสิ้น");
    if (unreadableValues <= 0)
        return done;
    return done + QStringLiteral(" (ตรวจค่าไม่ได้ ") + number(unreadableValues) + QStringLiteral(" ช่อง)");
}

QString countdown(std::int64_t seconds) {
    return QStringLiteral("เริ่มใน ") + number(seconds) + QStringLiteral(" วินาที...");
}

QString sequentialProgress(bool clear) {
    return clear ? QStringLiteral("กำลังล้างข้อมูล...") : QStringLiteral("กำลังกรอกข้อมูล...");
}

QString headingsUnreadable() { return QStringLiteral("อ่านหัวข้อที่ติ๊กบนหน้าเว็บไม่ได้ จึงไม่กรอก กดเริ่มใหม่อีกครั้ง"); }

QString systemError() { return QStringLiteral("ระบบผิดพลาด"); }

QString clickStartColumn(std::int64_t heading) {
    return QStringLiteral("คลิกช่องหัวข้อ ") + number(heading) + QStringLiteral(" ของแถวที่จะเริ่ม แล้วกดเริ่มใหม่");
}

// Lists the headings in the order given: 1, 3 and 4 give "กำลังกรอกหัวข้อ 1, 3, 4...".
QString headingsProgress(const std::vector<std::int64_t>& ticked, bool clear) {
    QStringList headings;
    for (std::int64_t heading : ticked)
        headings << number(heading);
    return (clear ? QStringLiteral("กำลังล้างหัวข้อ ") : QStringLiteral("กำลังกรอกหัวข้อ ")) +
           headings.join(QStringLiteral(", ")) + QStringLiteral("...");
}

// Takes the heading before the row, while the functions that name a plain cell take the row first.
// Both are 64-bit integers, so the compiler does not catch a swap.
QString targetNotFound(std::int64_t heading, std::int64_t copiedRow) {
    return QStringLiteral("ไม่พบช่องหัวข้อ ") + number(heading) + QStringLiteral(" ของแถวที่ ") +
           number(copiedRow) + QStringLiteral(" บนหน้าเว็บ จึงหยุดกรอกเพื่อไม่ให้กรอกผิดช่อง");
}

QString noWindowInFront() {
    return QStringLiteral("ไม่พบหน้าต่างที่จะกรอก จึงไม่กรอก กรุณาคลิกช่องแรกในเบราว์เซอร์ระหว่างนับถอยหลัง "
                          "แล้วกดเริ่มกรอกใหม่");
}

QString ownWindowInFront() {
    return QStringLiteral("หน้าต่างของโปรแกรมนี้ยังอยู่ด้านหน้า จึงไม่กรอก กรุณาคลิกช่องแรกในเบราว์เซอร์ระหว่างนับถอยหลัง "
                          "แล้วกดเริ่มกรอกใหม่");
}

QString keysCannotReachWindow() {
    return QStringLiteral("ส่งแป้นพิมพ์ไปยังหน้าต่างแบบ Wayland ไม่ได้ จึงไม่กรอก กรุณาเปิดเบราว์เซอร์แบบ X11 "
                          "(XWayland) แล้วกดเริ่มกรอกใหม่");
}

// The count tells the user where to go on: after 5 entered values the next start belongs in the
// cell after them, which is why the text asks for the next cell and not the first.
QString otherWindowInFront(int valuesEntered) {
    return QStringLiteral("หยุดกรอกแล้ว เพราะมีหน้าต่างอื่นขึ้นมาด้านหน้า (กรอกไปแล้ว ") + number(valuesEntered) +
           QStringLiteral(" ช่อง) กรุณาคลิกช่องถัดไปในเบราว์เซอร์ แล้วกดเริ่มกรอกอีกครั้ง");
}

QString modifiersStillHeld(int valuesEntered) {
    return QStringLiteral("หยุดกรอกแล้ว เพราะมีการกดแป้น Shift, Ctrl หรือ Alt ค้างไว้ (กรอกไปแล้ว ") +
           number(valuesEntered) +
           QStringLiteral(" ช่อง) กรุณาปล่อยแป้น คลิกช่องถัดไปในเบราว์เซอร์ แล้วกดเริ่มกรอกอีกครั้ง");
}

namespace {

// Shared wording for a value that reads back differently. The text shows found first and written
// second, the reverse of the parameters. Both are shortened, so two long values that differ only
// near their ends can look the same here.
QString valueDiffers(const QString& place, const std::string& written, const std::string& found) {
    return place + QStringLiteral(" มีค่า \"") + quotedValue(found) + QStringLiteral("\" ไม่ตรงกับที่กรอก \"") +
           quotedValue(written) + QStringLiteral("\" จึงหยุดกรอก กรุณาตรวจช่องนี้บนหน้าเว็บ");
}

} // namespace

// For score tables, where the place is a heading number; cellValueDiffers names a plain cell by
// its position and takes its numbers in the opposite order.
QString tableValueDiffers(std::int64_t heading, std::int64_t copiedRow, const std::string& written,
                          const std::string& found) {
    return valueDiffers(QStringLiteral("ช่องหัวข้อ ") + number(heading) + QStringLiteral(" ของแถวที่ ") +
                            number(copiedRow),
                        written, found);
}

QString cellValueDiffers(std::int64_t copiedRow, std::int64_t cell, const std::string& written,
                         const std::string& found) {
    return valueDiffers(QStringLiteral("ช่องที่ ") + number(cell) + QStringLiteral(" ของแถวที่ ") +
                            number(copiedRow),
                        written, found);
}

namespace {

// Names a place as "แถว 3 หัวข้อ 2" in a score table and "แถว 3 ช่อง 2" elsewhere. It has no
// leading space because callers join it directly to "ที่".
QString stopPlace(std::int64_t copiedRow, std::int64_t place, bool scoreTable) {
    return QStringLiteral("แถว ") + number(copiedRow) +
           (scoreTable ? QStringLiteral(" หัวข้อ ") : QStringLiteral(" ช่อง ")) + number(place);
}

} // namespace

QString pageMoved(std::int64_t copiedRow, std::int64_t place, bool scoreTable) {
    return QStringLiteral("หน้าเว็บเปลี่ยนไประหว่างกรอก (โหลดใหม่หรือเปลี่ยนฟอร์ม) หยุดที่") +
           stopPlace(copiedRow, place, scoreTable) + QStringLiteral(" กรุณาตรวจค่าที่กรอกแล้ว แล้วเริ่มใหม่");
}

QString pageSpoke(const std::string& text, std::int64_t copiedRow, std::int64_t place, bool scoreTable) {
    // A box's text may run over several lines; the status line shows one.
    return QStringLiteral("หน้าเว็บแจ้งว่า \"") + quotedValue(text).simplified() +
           QStringLiteral("\" จึงหยุดกรอกที่") + stopPlace(copiedRow, place, scoreTable);
}

QString cellTakesNoText(std::int64_t copiedRow, std::int64_t cell) {
    return QStringLiteral("ช่องที่ ") + number(cell) + QStringLiteral(" ของแถวที่ ") + number(copiedRow) +
           QStringLiteral(" บนหน้าเว็บไม่ใช่ช่องกรอกข้อความ (เช่น ปุ่มหรือช่องติ๊ก) จึงหยุดกรอก กรุณาตรวจช่องนี้บนหน้าเว็บ");
}

// Chooses the wording by the kind of change. Kinds without a text of their own end in the
// page-moved message, so a caller gets a reason to stop whatever kind it passes.
QString pageChanged(const PageChange& change, std::int64_t copiedRow, std::int64_t place, bool scoreTable) {
    switch (change.kind) {
    case PageChange::Kind::spoke:
        return pageSpoke(change.text, copiedRow, place, scoreTable);
    case PageChange::Kind::notTextField:
        // The no-text message speaks of a plain cell, so in a score table this kind is reported as
        // a changed page instead.
        if (!scoreTable)
            return cellTakesNoText(copiedRow, place);
        break;
    case PageChange::Kind::none:
    case PageChange::Kind::moved:
        break;
    }
    return pageMoved(copiedRow, place, scoreTable);
}

QString pageChangedAfterValue(const PageChange& change, std::optional<CellPlace> lastValue, CellPlace next,
                              bool scoreTable) {
    // A page that posts back stays live, taking keys, until the new one arrives, so the
    // last value read back may have gone into the page that left: the teacher checks from
    // it. A box or an element that takes no text is about where the run was going.
    const CellPlace at = change.kind == PageChange::Kind::moved && lastValue ? *lastValue : next;
    return pageChanged(change, at.copiedRow, at.place, scoreTable);
}

// Says which key step the page did not confirm. Only the paste message uses written and found; for
// the other steps they have no effect on the text.
QString stepNotConfirmed(PacedStep step, std::int64_t copiedRow, std::int64_t place, bool scoreTable,
                         const std::string& written, const std::string& found) {
    const QString where = QStringLiteral("ที่") + stopPlace(copiedRow, place, scoreTable);
    QString what;
    switch (step) {
    case PacedStep::selectAll:
        // States that nothing was pasted, so it holds only when the run stops before the paste
        // that follows the selection.
        what = QStringLiteral("หน้าเว็บไม่ยืนยันการเลือกข้อความทั้งช่อง (เลือกทั้งหมด) ") + where +
               QStringLiteral(" จึงหยุดกรอกโดยไม่วางค่า");
        break;
    case PacedStep::paste:
        what = QStringLiteral("หน้าเว็บไม่ยืนยันการวางค่า \"") + quotedValue(written) + QStringLiteral("\" ") +
               where + QStringLiteral(" (ช่องมีค่า \"") + quotedValue(found) + QStringLiteral("\") จึงหยุดกรอก");
        break;
    case PacedStep::tab:
        what = QStringLiteral("หน้าเว็บไม่ยืนยันการกด Tab ") + where +
               QStringLiteral(" (เคอร์เซอร์ไม่ย้ายไปช่องถัดไป) จึงหยุดกรอก");
        break;
    }
    return what + QStringLiteral(" กรุณาตรวจค่าที่กรอกแล้ว แล้วเริ่มใหม่");
}

// Ends by saying that no cell has been filled yet, so it is true only if the values are checked
// before the first one is entered.
QString textCannotBeEntered(std::int64_t copiedRow, std::int64_t cell, const std::string& value) {
    return QStringLiteral("แถวที่ ") + number(copiedRow) + QStringLiteral(" ช่องที่ ") + number(cell) +
           QStringLiteral(": \"") + quotedValue(value) +
           QStringLiteral("\" กรอกไม่ได้ เพราะระบบนี้ให้โปรแกรมใช้คลิปบอร์ดไม่ได้ จึงกรอกได้เฉพาะตัวเลข "
                          "(เช่น 87.5, -3) จึงยังไม่กรอกช่องใดเลย");
}

// When Esc cannot be heard, the hint points to the stop button, so the user does not rely on a key
// that does nothing.
QString stopKeyHint(bool heard) {
    return heard ? QStringLiteral("กด Esc เพื่อหยุด") : QStringLiteral("ตอนนี้กด Esc หยุดไม่ได้ ใช้ปุ่มหยุดแทน");
}

// Turns a plan error into text that names the copied row, so the user can find the data to
// correct. Which of the error's fields are used depends on its kind.
QString message(const FillPlanError& error) {
    switch (error.kind()) {
    case FillPlanError::Kind::columnCountMismatch:
        // For row 2 with 3 values against 4 ticked headings, the text gives the row, then the 3
        // values it has, then the 4 headings ticked.
        return QStringLiteral("ข้อมูลแถวที่ ") + number(error.row()) + QStringLiteral(" มี ") +
               number(error.got()) + QStringLiteral(" ค่า แต่ติ๊กหัวข้อบนหน้าเว็บไว้ ") + number(error.expected()) +
               QStringLiteral(" ข้อ");
    case FillPlanError::Kind::invalidValue:
        return QStringLiteral("แถวที่ ") + number(error.row()) + QStringLiteral(" หัวข้อ ") +
               number(error.column()) + QStringLiteral(": \"") + quotedValue(error.value()) +
               QStringLiteral("\" เว็บไม่รับ (ต้องเป็นตัวเลขไม่เกิน 3)");
    case FillPlanError::Kind::noData:
        return noData();
    case FillPlanError::Kind::noTickedColumns:
        return QStringLiteral("กรุณาติ๊ก \"หัวข้อ\" บนหน้าเว็บให้ตรงกับคอลัมน์ที่คัดลอกมา");
    }
    // Reached only by a kind that has no case above; the user then still sees an error, not an
    // empty line.
    return systemError();
}

} // namespace karvo::messages

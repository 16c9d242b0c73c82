/*
 * Replaces the focused field's content and decides from a read back whether the value arrived.
 * enterValue spends a fixed pause and reads at its tail, while enterValuePaced lets the pacer wait
 * for the page. In both, a refused key returns before anything is read, and whenHeld runs only on
 * the paths that end in the outcome holds.
 */
#include "ValueEntry.h"

namespace karvo {

ValueEntry enterValue(RunTicket& run, KeyPresser& keys, ValueReadBack& readBack, PauseTail& tail,
                      const std::string& value, const std::optional<AXElement>& input,
                      const std::function<void()>& whenHeld) {
    if (!keys.replace(value))
        return {ValueEntry::Outcome::keyRefused, {}};
    Pause pause(run.desktop(), run.delayPerField());
    bool holds = false;
    tail.run(pause, [&] {
        // An unreadable field also gives true here, so whenHeld can run for a value nobody saw.
        holds = readBack.holds(value, input);
        if (holds) {
            if (whenHeld)
                whenHeld();
            keys.checkAhead();
        }
    });
    if (holds)
        return {};
    // A mismatch at the tail is not final: awaitValue rereads for up to 500 ms, and an empty
    // result means the value came late.
    if (auto found = readBack.awaitValue(value, input))
        return {ValueEntry::Outcome::differs, std::move(*found)};
    if (whenHeld)
        whenHeld();
    return {};
}

ValueEntry enterValuePaced(RunTicket& run, KeyPresser& keys, ValueReadBack& readBack, PagePacer& pacer,
                           const std::string& value, const std::optional<AXElement>& input,
                           const std::function<void()>& whenHeld) {
    switch (keys.replacePaced(value, pacer, input)) {
    case KeyPresser::Paced::sent:
        break;
    case KeyPresser::Paced::keyRefused:
        return {ValueEntry::Outcome::keyRefused, {}};
    case KeyPresser::Paced::selectionUnconfirmed:
        return {ValueEntry::Outcome::selectionUnconfirmed, {}};
    }
    // Declared outside the lambda so that a timeout can report the last text read.
    std::string found;
    const PagePacer::Wait shown = pacer.await([&]() -> std::optional<bool> {
        auto now = readBack.read(input);
        // No answer is kept apart from false, which means the field was read and holds something
        // else.
        if (!now)
            return std::nullopt;
        found = std::move(*now);
        return found == value;
    });
    switch (shown) {
    case PagePacer::Wait::confirmed:
        break;
    case PagePacer::Wait::timedOut:
        return {ValueEntry::Outcome::valueUnconfirmed, std::move(found)};
    case PagePacer::Wait::unreadable: {
        // read counts nothing itself, so the value is counted once here; after the pause it is
        // accepted like a confirmed one.
        readBack.countUnreadable();
        Pause pause(run.desktop(), run.delayPerField());
        pause.waitOut();
        break;
    }
    }
    if (whenHeld)
        whenHeld();
    pacer.waitKeyFloor();
    return {};
}

} // namespace karvo

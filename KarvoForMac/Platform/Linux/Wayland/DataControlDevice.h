#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace karvo::linux_desktop::wayland {

class WaylandConnection;

// The seat's selection through a data-control protocol: ext-data-control where the
// compositor has it, else wlroots' (the two have one shape). Event thread only.
class DataControlDevice {
public:
    using SourceId = std::uint64_t;

    // What the device tells; called on the event thread.
    class Events {
    public:
        virtual ~Events() = default;
        // A reader wants one of our sources' data in mimeType, written to fd (ours to close).
        virtual void sourceSend(SourceId source, const std::string& mimeType, int fd) = 0;
        // Another selection replaced the source; the device has destroyed it.
        virtual void sourceCancelled(SourceId source) = 0;
    };

    // None when the compositor has neither protocol or no seat.
    static std::unique_ptr<DataControlDevice> create(WaylandConnection& connection, Events& events);
    virtual ~DataControlDevice() = default;

    // Whether the device still works (the compositor may end it).
    virtual bool usable() const = 0;

    // A new source offering mimeTypes, made the selection.
    virtual SourceId offer(const std::vector<std::string>& mimeTypes) = 0;
    // Empties the selection.
    virtual void clearSelection() = 0;
    virtual void destroySource(SourceId source) = 0;

    // The selection as last announced: its MIME types, none when it is empty. The number
    // changes with every new selection.
    virtual const std::vector<std::string>* selectionTypes() const = 0;
    virtual std::uint64_t selectionNumber() const = 0;
    // Asks the selection's owner to write it in mimeType to fd (a pipe's write end, which
    // the caller still closes). False when selection number `expected` is no longer current.
    virtual bool receive(std::uint64_t expected, const std::string& mimeType, int fd) = 0;
};

} // namespace karvo::linux_desktop::wayland

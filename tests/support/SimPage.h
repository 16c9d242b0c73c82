#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace karvo::test {

// A small model of a browser window showing one web page: a tree of elements, the Tab
// order of the focusable ones, the focus, and what select-all, paste, delete and Tab do to
// the focused field. Not thread-safe; SimDesktop guards it.
class SimPage {
public:
    using NodeId = int;
    static constexpr NodeId none = -1;

    enum class Role { window, addressBar, webArea, group, input, checkbox, link, button, dialog };

    struct Node {
        Role role = Role::group;
        std::string domId; // empty: the element has no identifier
        bool focusable = false;
        std::string value; // what a text field holds; any other element's text, when it has one
        // What the page makes of a value pasted or deleted (a maxlength, a script); none
        // keeps it as typed.
        std::function<std::string(const std::string&)> keeps;
        std::optional<std::int64_t> number; // a checkbox's value; absent: not a number
        NodeId parent = none;
        std::vector<NodeId> children;
        bool gone = false; // taken off the page: its reads fail, as a defunct element's do
    };

    // A window holding an address bar and an empty web area.
    explicit SimPage(std::string windowTitle = "New Tab - Chromium");

    NodeId window() const { return 0; }
    NodeId addressBar() const { return 1; }
    NodeId webArea() const { return 2; }

    NodeId add(NodeId parent, Role role, std::string domId = {});
    NodeId addInput(NodeId parent, std::string domId, std::string value = {});
    NodeId addCheckbox(NodeId parent, std::string domId, std::optional<std::int64_t> number);
    NodeId addLink(NodeId parent) { return add(parent, Role::link); }
    // A focusable element just ahead of `sibling` in its parent.
    NodeId addBefore(NodeId sibling, Role role);
    NodeId addButton(NodeId parent) { return add(parent, Role::button); }

    const Node& node(NodeId id) const { return nodes_.at(static_cast<std::size_t>(id)); }
    Node& node(NodeId id) { return nodes_.at(static_cast<std::size_t>(id)); }
    bool contains(NodeId id) const { return id >= 0 && static_cast<std::size_t>(id) < nodes_.size(); }
    std::size_t size() const { return nodes_.size(); }
    NodeId find(const std::string& domId) const;

    const std::string& windowTitle() const { return windowTitle_; }
    void setWindowTitle(std::string title) { windowTitle_ = std::move(title); }

    // Takes an element and its subtree off the page (a form the page renders anew). The
    // focus stays where it was until the page moves it.
    void remove(NodeId id);
    // The browser's own alert box over the page, holding `text` and an OK button that takes
    // the focus; while it is open, Tab stays in it.
    NodeId showDialog(std::string text);
    NodeId dialog() const { return dialog_; }

    // The page is loading (a reload, a form posted back).
    bool loading() const { return loading_; }
    void setLoading(bool loading) { loading_ = loading; }

    NodeId focus() const { return focus_; }
    void setFocus(NodeId id);
    void setFocus(const std::string& domId) { setFocus(find(domId)); }
    std::string focusedId() const { return focus_ == none ? std::string() : node(focus_).domId; }

    std::string value(const std::string& domId) const { return node(find(domId)).value; }
    void setValue(const std::string& domId, std::string value) { node(find(domId)).value = std::move(value); }

    // Whether select all has selected the focused input's whole text (until a key changes it).
    bool allSelected() const { return allSelected_; }

    // What the keys do to the focused element.
    void selectAll();
    void paste(const std::string& text);
    void deleteBackward();
    void tab();

private:
    std::vector<NodeId> tabOrder() const;

    std::vector<Node> nodes_;
    std::string windowTitle_;
    NodeId focus_ = none;
    NodeId dialog_ = none;
    bool allSelected_ = false;
    bool loading_ = false;
};

} // namespace karvo::test

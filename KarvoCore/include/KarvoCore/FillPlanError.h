/*
 * Carries one reason why a fill cannot be planned: a kind plus the numbers or text that belong to
 * it. The constructor from a kind is private, so callers go through the static factories, and a
 * catcher reads kind() first to know which accessors mean something.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace karvo {

// The error of every planning function; row counts copied rows from 1, column is a heading number.
class FillPlanError : public std::exception {
public:
    enum class Kind { columnCountMismatch, invalidValue, noData, noTickedColumns };

    static FillPlanError columnCountMismatch(std::int64_t row, std::int64_t got, std::int64_t expected);
    static FillPlanError invalidValue(std::int64_t row, std::int64_t column, std::string value);
    static FillPlanError noData();
    static FillPlanError noTickedColumns();

    Kind kind() const { return kind_; }
    std::int64_t row() const { return row_; }
    std::int64_t got() const { return got_; }
    std::int64_t expected() const { return expected_; }
    std::int64_t column() const { return column_; }
    const std::string& value() const { return value_; }

    const char* what() const noexcept override;
    friend bool operator==(const FillPlanError& a, const FillPlanError& b);

private:
    explicit FillPlanError(Kind kind) : kind_(kind) {}
    Kind kind_;
    // What a factory does not set stays 0 or empty, so noData() leaves every field here at its
    // default.
    std::int64_t row_ = 0, got_ = 0, expected_ = 0, column_ = 0;
    std::string value_;
};

} // namespace karvo

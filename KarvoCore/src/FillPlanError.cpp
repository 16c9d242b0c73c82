/*
 * Builds each kind of planning error by filling in the fields that kind uses, and gives it a fixed
 * text and a comparison.
 */
#include "KarvoCore/FillPlanError.h"

namespace karvo {

FillPlanError FillPlanError::columnCountMismatch(std::int64_t row, std::int64_t got, std::int64_t expected) {
    FillPlanError e(Kind::columnCountMismatch);
    e.row_ = row;
    e.got_ = got;
    e.expected_ = expected;
    return e;
}

FillPlanError FillPlanError::invalidValue(std::int64_t row, std::int64_t column, std::string value) {
    FillPlanError e(Kind::invalidValue);
    e.row_ = row;
    e.column_ = column;
    e.value_ = std::move(value);
    return e;
}

FillPlanError FillPlanError::noData() { return FillPlanError(Kind::noData); }

FillPlanError FillPlanError::noTickedColumns() { return FillPlanError(Kind::noTickedColumns); }

// The user sees the Thai messages of the fill engine; this text is for developers only.
const char* FillPlanError::what() const noexcept {
    // Returning string literals allocates nothing, as noexcept needs, and the pointer stays valid
    // after the exception is gone.
    switch (kind_) {
    case Kind::columnCountMismatch:
        return "a copied row's cell count differs from the ticked headings";
    case Kind::invalidValue:
        return "a copied value is not a number of at most 3";
    case Kind::noData:
        return "no rows to fill";
    case Kind::noTickedColumns:
        return "no heading column is ticked";
    }
    // Reached only when kind_ holds none of the enumerators; without a default label above, the
    // compiler can warn about a new kind that has no text.
    return "fill plan error";
}

bool operator==(const FillPlanError& a, const FillPlanError& b) {
    // Fields a kind does not use hold their defaults on both sides, so comparing them all suits
    // each kind.
    return a.kind_ == b.kind_ && a.row_ == b.row_ && a.got_ == b.got_ && a.expected_ == b.expected_ &&
           a.column_ == b.column_ && a.value_ == b.value_;
}

} // namespace karvo

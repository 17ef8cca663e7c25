// The row of a per-build table that belongs to the build this binary links.
#pragma once

#include <gtest/gtest.h>

#include "platform/variants.h"

namespace perbuild {

// Each row starts with the build it is for; a table without this build's row fails the test.
template <class Row, size_t n>
const Row& rowOfThisBuild(const Row (&rows)[n]) {
    for (const Row& r : rows)
        if (r.build == platform::thisBuild().build) return r;
    ADD_FAILURE() << "no row for " << platform::thisBuild().programName;
    return rows[0];
}

}  // namespace perbuild

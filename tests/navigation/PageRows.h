// The rows a navigation page's list shows, and the end of the loads its rows started, for the
// tests that click them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/SubView.h"

namespace navigation_test {

template <typename Row> std::vector<Row*> Rows(SubView* list) {
    std::vector<Row*> rows;
    for (Control* child : list->GetChildren())
        if (auto* row = dynamic_cast<Row*>(child))
            rows.push_back(row);
    return rows;
}

// Runs the posted ends of the loads started so far.
inline void FinishLoads() {
    ASSERT_TRUE(JoinWorkers(-1));
    MainTaskQueue().RunAll();
}

} // namespace navigation_test

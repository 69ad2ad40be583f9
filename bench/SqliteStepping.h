// The sqlite3 floor the store benchmarks share: every column of every row a statement answers.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace tz::bench {

/** Steps select to its end reading each column of each row, resets it and answers the rows. */
inline int stepEveryColumn(sqlite3_stmt* select) {
    int count = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(select); column++)
            benchmark::DoNotOptimize(sqlite3_column_blob(select, column));
        count++;
    }
    sqlite3_reset(select);
    return count;
}

} // namespace tz::bench

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/RunStatements.h"

#include <algorithm>

// Turns values into statement parameters and runs SQL text with them. The factories Text, Integer
// and Seconds each set a kind and the matching field, and BindValues picks the sqlite3_bind call
// by that kind. RunStatements prepares one statement at a time, hands the values to BindValues,
// steps the statement to its end and finalizes it. The first result other than SQLITE_OK stops the
// run and is returned.
SqlValue SqlValue::Text(const std::string& text)
{
    SqlValue value;
    value.kind = TEXT;
    value.text = text;
    return value;
}

SqlValue SqlValue::Integer(long long number)
{
    SqlValue value;
    value.kind = INTEGER;
    value.integer = number;
    return value;
}

SqlValue SqlValue::Seconds(float seconds)
{
    SqlValue value;
    // A negative number or NaN fails this test, so kind stays NONE and is bound as null; 0.0 is
    // kept as a real.
    if (seconds >= 0.0f)
    {
        value.kind = REAL;
        value.real = static_cast<double>(seconds);
    }
    return value;
}

int BindValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values)
{
    // The reset also returns the error of a failed last step, in which case nothing is bound. It
    // keeps old bindings, so parameters beyond values hold what they had.
    int result = sqlite3_reset(statement);
    for (std::size_t i = 0; result == SQLITE_OK && i < values.size(); ++i)
    {
        const int at = static_cast<int>(i + 1);
        switch (values[i].kind)
        {
        case SqlValue::TEXT:
            result = sqlite3_bind_text(statement, at, values[i].text.c_str(), -1, SQLITE_TRANSIENT);
            break;
        case SqlValue::INTEGER:
            result = sqlite3_bind_int64(statement, at, values[i].integer);
            break;
        case SqlValue::REAL:
            result = sqlite3_bind_double(statement, at, values[i].real);
            break;
        default:
            result = sqlite3_bind_null(statement, at);
            break;
        }
    }
    return result;
}

int RunStatements(sqlite3* db, const char* sql, const std::vector<SqlValue>& values)
{
    const char* rest = sql;
    int result = SQLITE_OK;
    while (result == SQLITE_OK && rest != nullptr && *rest != '\0')
    {
        sqlite3_stmt* statement = nullptr;
        result = sqlite3_prepare_v2(db, rest, -1, &statement, &rest);
        // Blanks or a comment after the last statement prepare to a null statement, which ends the
        // loop with SQLITE_OK.
        if (result != SQLITE_OK || statement == nullptr)
            break;
        // A statement uses the values it names; the rest are left unbound.
        const int count = sqlite3_bind_parameter_count(statement);
        // Binding past the highest parameter would fail with SQLITE_RANGE: of three values, a
        // statement that names only ?1 gets the first.
        std::vector<SqlValue> own(values.begin(),
                                  values.begin() + std::min<std::size_t>(values.size(), static_cast<std::size_t>(count)));
        result = BindValues(statement, own);
        if (result == SQLITE_OK)
        {
            while ((result = sqlite3_step(statement)) == SQLITE_ROW)
            {
            }
            result = result == SQLITE_DONE ? SQLITE_OK : result;
        }
        sqlite3_finalize(statement);
    }
    return result;
}

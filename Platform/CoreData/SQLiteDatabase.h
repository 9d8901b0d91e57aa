// SQLiteDatabase.h: one SQLite connection with a cache of prepared
// statements, the errors of SQLite as the platform reports them, and the
// SQL functions and collations the store's queries use.
//
// SQL text is built only from identifiers of the model (validated when the
// model is finalised, and quoted) and placeholders; values are always
// bound. The connection is used with the coordinator's lock held.
#pragma once

#include <Foundation/NSString.h>

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class NSData;
class NSError;

namespace coredata::sqlite {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct DatabaseDeleter {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseDeleter>;

// "name", with any quote doubled.
std::string quoted(std::string_view identifier);

class Database;

// A prepared statement from the cache, reset and unbound when it goes.
class Statement {
public:
    Statement(Database& database, sqlite3_stmt* statement)
        : m_database(database)
        , m_statement(statement)
    {
    }
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_statement; }
    sqlite3_stmt* get() const { return m_statement; }

    void bindNull(int index) { sqlite3_bind_null(m_statement, index); }
    void bindInt64(int index, int64_t value) { sqlite3_bind_int64(m_statement, index, value); }
    void bindDouble(int index, double value) { sqlite3_bind_double(m_statement, index, value); }
    void bindText(int index, NSString* value);
    void bindBlob(int index, NSData* value);
    // The value as its kind asks (numbers, strings, dates, data); nil binds
    // NULL.
    void bindObject(int index, NSObject* value);

    // SQLITE_ROW, SQLITE_DONE or an error code (recorded on the database).
    int step();

private:
    Database& m_database;
    sqlite3_stmt* m_statement;
};

class Database {
public:
    Database() = default;
    ~Database();

    // Opens or creates the file; false with the code and message.
    bool open(const std::string& path, bool readOnly);
    void close();
    sqlite3* handle() const { return m_handle.get(); }

    // A cached statement for the SQL text; empty on error.
    Statement statement(const std::string& sql);
    // Runs statements that bind nothing (schema, transactions, pragmas).
    bool execute(const std::string& sql);

    int lastCode() const { return m_lastCode; }
    const std::string& lastMessage() const { return m_lastMessage; }
    void recordError(int code);
    // The last error as the platform reports it: a corrupt database in
    // NSSQLiteErrorDomain (11), a file that is no database as
    // NSFileReadCorruptFileError (259), others as NSSQLiteError (134180)
    // with the SQLite code under NSSQLiteErrorDomain.
    Ref<NSError> error(NSString* path) const;

private:
    void registerFunctions();

    DatabaseHandle m_handle;
    std::unordered_map<std::string, StatementHandle> m_statements;
    int m_lastCode { SQLITE_OK };
    std::string m_lastMessage;
};

// Whether a result code means the file is damaged (corrupt or not a
// database).
bool isCorruption(int code);

// The SQL collation of a comparison selector ("NSCompare" for compare:,
// ...), or null when SQL cannot order by it.
const char* collationForSelector(SEL selector);

} // namespace coredata::sqlite

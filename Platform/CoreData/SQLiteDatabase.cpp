// SQLiteDatabase.cpp
#include "SQLiteDatabase.h"

#include "CoreDataInternal.h"

#include <CoreData/CoreDataErrors.h>
#include <Foundation/NSComparisonPredicate.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSNumber.h>

namespace coredata::sqlite {

std::string quoted(std::string_view identifier)
{
    std::string text = "\"";
    for (char c : identifier) {
        if (c == '"')
            text += '"';
        text += c;
    }
    text += '"';
    return text;
}

Statement::~Statement()
{
    if (!m_statement)
        return;
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void Statement::bindText(int index, NSString* value)
{
    const std::u16string& characters = value->characters();
    sqlite3_bind_text16(m_statement, index, characters.data(), static_cast<int>(characters.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

void Statement::bindBlob(int index, NSData* value)
{
    sqlite3_bind_blob(m_statement, index, value->length() ? value->bytes() : "", static_cast<int>(value->length()), SQLITE_TRANSIENT);
}

void Statement::bindObject(int index, NSObject* value)
{
    if (!value) {
        bindNull(index);
        return;
    }
    if (auto* number = dyn_cast<NSNumber>(value)) {
        NSNumber::Kind kind = number->kind();
        if (kind == NSNumber::Kind::Double || kind == NSNumber::Kind::Float)
            bindDouble(index, number->doubleValue());
        else
            bindInt64(index, number->longLongValue());
        return;
    }
    if (auto* string = dyn_cast<NSString>(value)) {
        bindText(index, string);
        return;
    }
    if (auto* date = dyn_cast<NSDate>(value)) {
        bindDouble(index, date->timeIntervalSinceReferenceDate());
        return;
    }
    if (auto* data = dyn_cast<NSData>(value)) {
        bindBlob(index, data);
        return;
    }
    bindNull(index);
}

int Statement::step()
{
    int code = sqlite3_step(m_statement);
    if (code != SQLITE_ROW && code != SQLITE_DONE)
        m_database.recordError(code);
    return code;
}

Database::~Database()
{
    close();
}

void Database::close()
{
    m_statements.clear();
    m_handle.reset();
}

bool Database::open(const std::string& path, bool readOnly)
{
    sqlite3* handle = nullptr;
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    m_handle.reset(handle);
    if (code != SQLITE_OK) {
        recordError(code);
        return false;
    }
    sqlite3_extended_result_codes(handle, 0);
    sqlite3_busy_timeout(handle, 10000);
    registerFunctions();
    return true;
}

Statement Database::statement(const std::string& sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return Statement(*this, found->second.get());
    sqlite3_stmt* prepared = nullptr;
    int code = sqlite3_prepare_v3(m_handle.get(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(prepared);
        recordError(code);
        return Statement(*this, nullptr);
    }
    // A bounded cache: ad-hoc queries (predicates of many shapes) must not
    // keep statements forever.
    if (m_statements.size() >= 512)
        m_statements.clear();
    sqlite3_stmt* kept = prepared;
    m_statements.emplace(sql, StatementHandle(prepared));
    return Statement(*this, kept);
}

bool Database::execute(const std::string& sql)
{
    char* message = nullptr;
    int code = sqlite3_exec(m_handle.get(), sql.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (code != SQLITE_OK) {
        recordError(code);
        return false;
    }
    return true;
}

void Database::recordError(int code)
{
    m_lastCode = code & 0xff;
    const char* message = m_handle ? sqlite3_errmsg(m_handle.get()) : sqlite3_errstr(code);
    m_lastMessage = message ? message : sqlite3_errstr(code);
}

bool isCorruption(int code)
{
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

Ref<NSError> Database::error(NSString* path) const
{
    Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
    Ref<NSString> message = NSString::stringWithUTF8String(m_lastMessage);
    if (message)
        userInfo->setObject(message, NSLocalizedDescriptionKey);
    if (path)
        userInfo->setObject(path, NSFilePathErrorKey);
    if (m_lastCode == SQLITE_CORRUPT)
        return NSError::errorWithDomain(NSSQLiteErrorDomain, SQLITE_CORRUPT, userInfo);
    userInfo->setObject(NSNumber::numberWithInt(m_lastCode), NSSQLiteErrorDomain);
    if (m_lastCode == SQLITE_NOTADB) {
        userInfo->setObject(NSError::errorWithDomain(NSSQLiteErrorDomain, SQLITE_NOTADB, nullptr), NSUnderlyingErrorKey);
        return NSError::errorWithDomain(NSCocoaErrorDomain, NSFileReadCorruptFileError, userInfo);
    }
    return NSError::errorWithDomain(NSCocoaErrorDomain, NSSQLiteError, userInfo);
}

// MARK: - Collations and functions

namespace {

Ref<NSString> stringOf(const void* text, int bytes)
{
    return make<NSString>(std::u16string(static_cast<const char16_t*>(text), static_cast<size_t>(bytes) / sizeof(char16_t)));
}

bool isASCII(const char16_t* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (text[i] >= 0x80)
            return false;
    }
    return true;
}

int orderOf(NSComparisonResult result)
{
    return result == NSOrderedAscending ? -1 : result == NSOrderedDescending ? 1 : 0;
}

// compare: of NSString; ASCII text in code-unit order directly.
int compareCollation(void*, int leftBytes, const void* left, int rightBytes, const void* right)
{
    auto* leftText = static_cast<const char16_t*>(left);
    auto* rightText = static_cast<const char16_t*>(right);
    size_t leftLength = static_cast<size_t>(leftBytes) / 2;
    size_t rightLength = static_cast<size_t>(rightBytes) / 2;
    if (isASCII(leftText, leftLength) && isASCII(rightText, rightLength)) {
        int order = std::u16string_view(leftText, leftLength).compare(std::u16string_view(rightText, rightLength));
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    return orderOf(stringOf(left, leftBytes)->compare(stringOf(right, rightBytes)));
}

template<NSComparisonResult (NSString::*Compare)(const NSString*) const>
int selectorCollation(void*, int leftBytes, const void* left, int rightBytes, const void* right)
{
    return orderOf((stringOf(left, leftBytes).get()->*Compare)(stringOf(right, rightBytes)));
}

// nspredicate(operator, options, value, operand): the string comparison of
// a comparison predicate, as evaluated in memory; 0 for a NULL value.
void predicateFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[2]) == SQLITE_NULL || sqlite3_value_type(arguments[3]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The predicate is kept for the statement's next rows (SQLite may also
    // drop it at once: the local keeps it for this row).
    struct Holder {
        Ref<NSComparisonPredicate> predicate;
    };
    Ref<NSComparisonPredicate> predicate;
    if (auto* holder = static_cast<Holder*>(sqlite3_get_auxdata(context, 3)))
        predicate = holder->predicate;
    if (!predicate) {
        auto type = static_cast<NSPredicateOperatorType>(sqlite3_value_int(arguments[0]));
        auto options = static_cast<NSUInteger>(sqlite3_value_int(arguments[1]));
        Ref<NSString> operand = stringOf(sqlite3_value_text16(arguments[3]), sqlite3_value_bytes16(arguments[3]));
        predicate = NSComparisonPredicate::predicateWithLeftExpression(NSExpression::expressionForEvaluatedObject(),
            NSExpression::expressionForConstantValue(operand), NSDirectPredicateModifier, type, options);
        sqlite3_set_auxdata(context, 3, new Holder { predicate }, [](void* holder) { delete static_cast<Holder*>(holder); });
    }
    Ref<NSString> value = stringOf(sqlite3_value_text16(arguments[2]), sqlite3_value_bytes16(arguments[2]));
    sqlite3_result_int(context, predicate->evaluateWithObject(value) ? 1 : 0);
}

} // namespace

void Database::registerFunctions()
{
    sqlite3* handle = m_handle.get();
    sqlite3_create_collation_v2(handle, "NSCompare", SQLITE_UTF16, nullptr, compareCollation, nullptr);
    sqlite3_create_collation_v2(handle, "NSCaseInsensitiveCompare", SQLITE_UTF16, nullptr, selectorCollation<&NSString::caseInsensitiveCompare>, nullptr);
    sqlite3_create_collation_v2(handle, "NSLocalizedCompare", SQLITE_UTF16, nullptr, selectorCollation<&NSString::localizedCompare>, nullptr);
    sqlite3_create_collation_v2(handle, "NSLocalizedCaseInsensitiveCompare", SQLITE_UTF16, nullptr, selectorCollation<&NSString::localizedCaseInsensitiveCompare>, nullptr);
    sqlite3_create_collation_v2(handle, "NSLocalizedStandardCompare", SQLITE_UTF16, nullptr, selectorCollation<&NSString::localizedStandardCompare>, nullptr);
    sqlite3_create_function_v2(handle, "nspredicate", 4, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, predicateFunction, nullptr, nullptr, nullptr);
}

const char* collationForSelector(SEL selector)
{
    if (!selector || selector == SELECTOR(compare:))
        return "NSCompare";
    if (selector == SELECTOR(caseInsensitiveCompare:))
        return "NSCaseInsensitiveCompare";
    if (selector == SELECTOR(localizedCompare:))
        return "NSLocalizedCompare";
    if (selector == SELECTOR(localizedCaseInsensitiveCompare:))
        return "NSLocalizedCaseInsensitiveCompare";
    if (selector == SELECTOR(localizedStandardCompare:))
        return "NSLocalizedStandardCompare";
    return nullptr;
}

} // namespace coredata::sqlite

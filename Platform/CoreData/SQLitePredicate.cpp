// SQLitePredicate.cpp
//
// Comparisons stay NULL when a value is NULL, which WHERE, AND and OR read
// as false as memory does; only NOT needs the NULL turned into false first.
#include "SQLitePredicate.h"

#include "SQLiteDatabase.h"

#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectID.h>
#include <CoreData/NSPersistentStore.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSComparisonPredicate.h>
#include <Foundation/NSCompoundPredicate.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSSortDescriptor.h>

#include <optional>

namespace coredata::sqlite {

namespace {

constexpr NSUInteger kMaximumListLength = 500;
constexpr int kMaximumDepth = 32;

std::vector<std::string> components(NSString* keyPath)
{
    std::vector<std::string> parts;
    std::string text = keyPath->utf8();
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

NSObject* orNil(NSObject* value)
{
    return value == NSNull::null() ? nullptr : value;
}

// The elements of a constant collection, or nothing when it is not one.
std::optional<std::vector<NSObject*>> elementsOf(NSObject* value)
{
    std::vector<NSObject*> elements;
    if (auto* array = dyn_cast<NSArray>(value)) {
        for (NSObject* element : *array)
            elements.push_back(orNil(element));
    } else if (auto* set = dyn_cast<NSSet>(value)) {
        for (NSObject* element : *set)
            elements.push_back(orNil(element));
    } else if (auto* orderedSet = dyn_cast<NSOrderedSet>(value)) {
        for (NSObject* element : *orderedSet)
            elements.push_back(orNil(element));
    } else {
        return std::nullopt;
    }
    return elements;
}

std::optional<NSObject*> constantOf(NSExpression* expression)
{
    if (expression->expressionType() != NSConstantValueExpressionType)
        return std::nullopt;
    return orNil(expression->constantValue());
}

// What a key path ends in, for the comparison: a column of `alias`.
struct Operand {
    std::string column;
    NSAttributeDescription* attribute { nullptr }; // an attribute column
    NSEntityDescription* keyEntity { nullptr }; // a key column (SELF or a to-one) of this entity tree
};

class Compiler {
public:
    Compiler(const Schema& schema, NSPersistentStore* store)
        : m_schema(schema)
        , m_store(store)
    {
    }

    std::optional<std::string> predicate(NSPredicate* predicate, NSEntityDescription* entity, const std::string& alias, std::vector<Ref<NSObject>>& bindings, int depth)
    {
        if (depth > kMaximumDepth)
            return std::nullopt;
        if (auto* compound = dyn_cast<NSCompoundPredicate>(predicate)) {
            std::vector<std::string> parts;
            for (NSObject* sub : *compound->subpredicates()) {
                std::optional<std::string> part = this->predicate(cast<NSPredicate>(sub), entity, alias, bindings, depth + 1);
                if (!part)
                    return std::nullopt;
                parts.push_back(*part);
            }
            switch (compound->compoundPredicateType()) {
            case NSNotPredicateType:
                return "NOT COALESCE((" + parts.front() + "), 0)";
            case NSAndPredicateType:
            case NSOrPredicateType: {
                if (parts.empty())
                    return std::string(compound->compoundPredicateType() == NSAndPredicateType ? "1" : "0");
                std::string joined;
                for (const std::string& part : parts)
                    joined += (joined.empty() ? "(" : compound->compoundPredicateType() == NSAndPredicateType ? " AND (" : " OR (") + part + ")";
                return "(" + joined + ")";
            }
            }
            return std::nullopt;
        }
        if (auto* comparison = dyn_cast<NSComparisonPredicate>(predicate))
            return this->comparison(comparison, entity, alias, bindings, depth);
        if (predicate->predicateFormat()->isEqualToString(NSSTR("TRUEPREDICATE")))
            return std::string("1");
        if (predicate->predicateFormat()->isEqualToString(NSSTR("FALSEPREDICATE")))
            return std::string("0");
        return std::nullopt;
    }

private:
    std::string nextAlias() { return "a" + std::to_string(++m_aliases); }

    std::optional<std::string> comparison(NSComparisonPredicate* comparison, NSEntityDescription* entity, const std::string& alias, std::vector<Ref<NSObject>>& bindings, int depth)
    {
        NSExpression* left = comparison->leftExpression();
        NSExpression* right = comparison->rightExpression();
        NSPredicateOperatorType type = comparison->predicateOperatorType();
        NSUInteger options = comparison->options();
        NSComparisonPredicateModifier modifier = comparison->comparisonPredicateModifier();
        if (modifier == NSAllPredicateModifier)
            return std::nullopt;

        // "constant IN keyPath": membership in a to-many relationship or its
        // values.
        if (type == NSInPredicateOperatorType && left->expressionType() == NSConstantValueExpressionType && right->expressionType() == NSKeyPathExpressionType)
            return path(entity, alias, components(right->keyPath()), 0, NSEqualToPredicateOperatorType, options, NSExpression::expressionForConstantValue(left->constantValue()), bindings, depth, true, true);
        // Constants on the left of the order operators change sides.
        if (left->expressionType() == NSConstantValueExpressionType && right->expressionType() != NSConstantValueExpressionType && modifier == NSDirectPredicateModifier) {
            std::optional<NSPredicateOperatorType> mirrored;
            switch (type) {
            case NSEqualToPredicateOperatorType:
            case NSNotEqualToPredicateOperatorType:
                mirrored = type;
                break;
            case NSLessThanPredicateOperatorType:
                mirrored = NSGreaterThanPredicateOperatorType;
                break;
            case NSLessThanOrEqualToPredicateOperatorType:
                mirrored = NSGreaterThanOrEqualToPredicateOperatorType;
                break;
            case NSGreaterThanPredicateOperatorType:
                mirrored = NSLessThanPredicateOperatorType;
                break;
            case NSGreaterThanOrEqualToPredicateOperatorType:
                mirrored = NSLessThanOrEqualToPredicateOperatorType;
                break;
            default:
                break;
            }
            if (!mirrored)
                return std::nullopt;
            std::swap(left, right);
            type = *mirrored;
        }
        if (right->expressionType() != NSConstantValueExpressionType && right->expressionType() != NSAggregateExpressionType)
            return std::nullopt;
        if (left->expressionType() == NSEvaluatedObjectExpressionType) {
            if (modifier != NSDirectPredicateModifier)
                return std::nullopt;
            Operand operand { alias + ".\"Z_PK\"", nullptr, entity };
            return compare(operand, type, options, right, bindings);
        }
        if (left->expressionType() != NSKeyPathExpressionType)
            return std::nullopt;
        bool throughToMany = modifier == NSAnyPredicateModifier;
        // "toMany.value CONTAINS x" asks whether any value is x; on a string
        // it is the string comparison.
        if (type == NSContainsPredicateOperatorType && modifier == NSDirectPredicateModifier) {
            size_t mark = bindings.size();
            std::optional<std::string> membership = path(entity, alias, components(left->keyPath()), 0, NSEqualToPredicateOperatorType, options, right, bindings, depth, true, true);
            if (membership)
                return membership;
            bindings.resize(mark);
        }
        return path(entity, alias, components(left->keyPath()), 0, type, options, right, bindings, depth, throughToMany);
    }

    // The comparison at the end of a key path from `entity` rows aliased
    // `alias`; `anyThroughToMany` allows (and `requireToMany` demands) a
    // to-many step, taken as "any member".
    std::optional<std::string> path(NSEntityDescription* entity, const std::string& alias, const std::vector<std::string>& keys, size_t position,
        NSPredicateOperatorType type, NSUInteger options, NSExpression* right, std::vector<Ref<NSObject>>& bindings, int depth, bool anyThroughToMany,
        bool requireToMany = false)
    {
        if (depth > kMaximumDepth || position >= keys.size())
            return std::nullopt;
        const Table& table = m_schema.tableOf(entity);
        Ref<NSString> key = NSString::stringWithUTF8String(keys[position]);
        NSPropertyDescription* property = key ? entity->propertyNamed(key) : nullptr;
        if (!property || property->isTransient())
            return std::nullopt;
        bool isLast = position + 1 == keys.size();
        auto* relationship = dyn_cast<NSRelationshipDescription>(property);

        if (relationship && relationship->isToMany()) {
            const LinkTable& link = m_schema.linkTableOf(relationship);
            const Table& destination = m_schema.tableOf(relationship->destinationEntity());
            std::string linkAlias = nextAlias();
            std::string destinationAlias = nextAlias();
            std::string from = " FROM " + quoted(link.name) + " " + linkAlias + " JOIN " + quoted(destination.name) + " " + destinationAlias + " ON "
                + destinationAlias + ".\"Z_PK\" = " + linkAlias + ".\"Z_DEST\" WHERE " + linkAlias + ".\"Z_SOURCE\" = " + alias + ".\"Z_PK\"";
            if (!isLast && keys[position + 1] == "@count") {
                if (position + 2 != keys.size() || right->expressionType() != NSConstantValueExpressionType)
                    return std::nullopt;
                Operand operand { "(SELECT COUNT(*)" + from + ")", nullptr, nullptr };
                return compareCount(operand, type, right, bindings);
            }
            if (!anyThroughToMany)
                return std::nullopt;
            if (isLast) {
                // Membership: the constant is one of the members.
                if (type != NSEqualToPredicateOperatorType)
                    return std::nullopt;
                Operand member { destinationAlias + ".\"Z_PK\"", nullptr, relationship->destinationEntity() };
                std::optional<std::string> condition = compare(member, type, 0, right, bindings);
                if (!condition)
                    return std::nullopt;
                return "EXISTS (SELECT 1" + from + " AND " + *condition + ")";
            }
            std::optional<std::string> condition = path(relationship->destinationEntity(), destinationAlias, keys, position + 1, type, options, right, bindings, depth + 1, false);
            if (!condition)
                return std::nullopt;
            return "EXISTS (SELECT 1" + from + " AND " + *condition + ")";
        }
        if (requireToMany && isLast)
            return std::nullopt;

        int column = table.valueColumn.at(property);
        std::string columnSQL = alias + "." + quoted(table.columns[static_cast<size_t>(column)].name);
        if (isLast) {
            Operand operand { columnSQL, dyn_cast<NSAttributeDescription>(property), relationship ? relationship->destinationEntity() : nullptr };
            return compare(operand, type, options, right, bindings);
        }
        if (!relationship)
            return std::nullopt;
        // Through a to-one relationship: a row whose destination passes.
        // A missing destination makes the key path nil, which only the
        // comparisons that are false for nil may take this way.
        std::optional<NSObject*> constant = constantOf(right);
        bool falseForNil = type != NSNotEqualToPredicateOperatorType && !(type == NSEqualToPredicateOperatorType && constant && !*constant);
        if (!falseForNil)
            return std::nullopt;
        const Table& destination = m_schema.tableOf(relationship->destinationEntity());
        std::string destinationAlias = nextAlias();
        std::optional<std::string> condition = path(relationship->destinationEntity(), destinationAlias, keys, position + 1, type, options, right, bindings, depth + 1, anyThroughToMany, requireToMany);
        if (!condition)
            return std::nullopt;
        return columnSQL + " IN (SELECT " + destinationAlias + ".\"Z_PK\" FROM " + quoted(destination.name) + " " + destinationAlias + " WHERE " + *condition + ")";
    }

    // A constant as the column binds it, or nothing when the comparison
    // cannot be made in SQL. `matches` is false for a key (an object of
    // another store or tree) that no row can have.
    std::optional<Ref<NSObject>> bindable(const Operand& operand, NSObject* value, bool& matches)
    {
        matches = true;
        if (operand.keyEntity) {
            auto* objectID = dyn_cast<NSManagedObjectID>(value);
            if (!objectID)
                return std::nullopt;
            if (objectID->isTemporaryID() || objectID->storeIdentity() != m_store->serialNumber() || objectID->entity()->rootEntity() != operand.keyEntity->rootEntity()) {
                matches = false;
                return Ref<NSObject>();
            }
            return Ref<NSObject>(NSNumber::numberWithLongLong(objectID->primaryKey()));
        }
        if (!operand.attribute) {
            if (!dyn_cast<NSNumber>(value))
                return std::nullopt;
            return Ref<NSObject>(value);
        }
        switch (operand.attribute->attributeType()) {
        case NSInteger16AttributeType:
        case NSInteger32AttributeType:
        case NSInteger64AttributeType:
        case NSDecimalAttributeType:
        case NSDoubleAttributeType:
        case NSFloatAttributeType:
        case NSBooleanAttributeType:
            if (!dyn_cast<NSNumber>(value))
                return std::nullopt;
            return Ref<NSObject>(value);
        case NSStringAttributeType:
            if (!dyn_cast<NSString>(value))
                return std::nullopt;
            return Ref<NSObject>(value);
        case NSDateAttributeType:
            if (!dyn_cast<NSDate>(value))
                return std::nullopt;
            return Ref<NSObject>(value);
        case NSBinaryDataAttributeType:
            if (!dyn_cast<NSData>(value))
                return std::nullopt;
            return Ref<NSObject>(value);
        case NSUndefinedAttributeType:
        case NSTransformableAttributeType:
        case NSObjectIDAttributeType:
            break;
        }
        return std::nullopt;
    }

    // The comparison in memory's terms: nspredicate(operator, options,
    // value, operand), everything but the column bound.
    static std::string stringComparison(NSPredicateOperatorType type, NSUInteger options, const std::string& column, Ref<NSObject> operand, std::vector<Ref<NSObject>>& bindings)
    {
        bindings.push_back(NSNumber::numberWithUnsignedInt(static_cast<uint32_t>(type)));
        bindings.push_back(NSNumber::numberWithUnsignedInt(static_cast<uint32_t>(options)));
        bindings.push_back(std::move(operand));
        return "nspredicate(?, ?, " + column + ", ?)";
    }

    static bool isString(const Operand& operand)
    {
        return operand.attribute && operand.attribute->attributeType() == NSStringAttributeType;
    }

    std::optional<std::string> compareCount(const Operand& operand, NSPredicateOperatorType type, NSExpression* right, std::vector<Ref<NSObject>>& bindings)
    {
        auto* number = dyn_cast<NSNumber>(*constantOf(right));
        const char* op = sqlOperator(type);
        if (!number || !op)
            return std::nullopt;
        bindings.push_back(Ref<NSObject>(number));
        return operand.column + " " + op + " ?";
    }

    static const char* sqlOperator(NSPredicateOperatorType type)
    {
        switch (type) {
        case NSEqualToPredicateOperatorType:
            return "=";
        case NSNotEqualToPredicateOperatorType:
            return "!=";
        case NSLessThanPredicateOperatorType:
            return "<";
        case NSLessThanOrEqualToPredicateOperatorType:
            return "<=";
        case NSGreaterThanPredicateOperatorType:
            return ">";
        case NSGreaterThanOrEqualToPredicateOperatorType:
            return ">=";
        default:
            return nullptr;
        }
    }

    std::optional<std::string> compare(const Operand& operand, NSPredicateOperatorType type, NSUInteger options, NSExpression* right, std::vector<Ref<NSObject>>& bindings)
    {
        const std::string& column = operand.column;
        bool stringOptions = options & (NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption);
        if (stringOptions && !isString(operand))
            return std::nullopt;

        if (type == NSInPredicateOperatorType || type == NSBetweenPredicateOperatorType) {
            std::vector<NSObject*> elements;
            if (right->expressionType() == NSAggregateExpressionType) {
                for (NSObject* element : *right->collection()) {
                    std::optional<NSObject*> value = constantOf(cast<NSExpression>(element));
                    if (!value)
                        return std::nullopt;
                    elements.push_back(*value);
                }
            } else {
                std::optional<std::vector<NSObject*>> collection = elementsOf(*constantOf(right));
                if (!collection)
                    return std::nullopt;
                elements = *collection;
            }
            if (type == NSBetweenPredicateOperatorType) {
                if (elements.size() != 2 || !elements[0] || !elements[1] || stringOptions)
                    return std::nullopt;
                bool lowerMatches = true;
                bool upperMatches = true;
                std::optional<Ref<NSObject>> lower = bindable(operand, elements[0], lowerMatches);
                std::optional<Ref<NSObject>> upper = bindable(operand, elements[1], upperMatches);
                if (!lower || !upper || !lowerMatches || !upperMatches || operand.keyEntity)
                    return std::nullopt;
                bindings.push_back(*lower);
                bindings.push_back(*upper);
                return column + " BETWEEN ? AND ?" + (isString(operand) ? " COLLATE \"NSCompare\"" : "");
            }
            if (elements.size() > kMaximumListLength || stringOptions)
                return std::nullopt;
            std::vector<Ref<NSObject>> values;
            bool includesNil = false;
            for (NSObject* element : elements) {
                if (!element) {
                    includesNil = true;
                    continue;
                }
                bool matches = true;
                std::optional<Ref<NSObject>> value = bindable(operand, element, matches);
                if (!value)
                    return std::nullopt;
                if (matches)
                    values.push_back(*value);
            }
            std::string sql;
            if (!values.empty()) {
                sql = column + " IN (";
                for (size_t i = 0; i < values.size(); ++i) {
                    sql += i ? ", ?" : "?";
                    bindings.push_back(values[i]);
                }
                sql += ")";
            }
            if (includesNil)
                sql = sql.empty() ? column + " IS NULL" : "(" + sql + " OR " + column + " IS NULL)";
            return sql.empty() ? std::string("0") : sql;
        }

        std::optional<NSObject*> constant = constantOf(right);
        if (!constant)
            return std::nullopt;
        NSObject* value = *constant;
        switch (type) {
        case NSEqualToPredicateOperatorType:
        case NSNotEqualToPredicateOperatorType: {
            bool equal = type == NSEqualToPredicateOperatorType;
            if (!value)
                return column + (equal ? " IS NULL" : " IS NOT NULL");
            bool matches = true;
            std::optional<Ref<NSObject>> bound = bindable(operand, value, matches);
            if (!bound)
                return std::nullopt;
            if (!matches)
                return std::string(equal ? "0" : "1");
            if (stringOptions) {
                std::string call = stringComparison(NSEqualToPredicateOperatorType, options, column, *bound, bindings);
                return equal ? call : "(" + column + " IS NULL OR NOT " + call + ")";
            }
            bindings.push_back(*bound);
            return equal ? column + " = ?" : "(" + column + " != ? OR " + column + " IS NULL)";
        }
        case NSLessThanPredicateOperatorType:
        case NSLessThanOrEqualToPredicateOperatorType:
        case NSGreaterThanPredicateOperatorType:
        case NSGreaterThanOrEqualToPredicateOperatorType: {
            if (!value || stringOptions || operand.keyEntity)
                return value ? std::nullopt : std::optional<std::string>("0");
            bool matches = true;
            std::optional<Ref<NSObject>> bound = bindable(operand, value, matches);
            if (!bound)
                return std::nullopt;
            bindings.push_back(*bound);
            return column + " " + sqlOperator(type) + " ?" + (isString(operand) ? " COLLATE \"NSCompare\"" : "");
        }
        case NSBeginsWithPredicateOperatorType:
        case NSEndsWithPredicateOperatorType:
        case NSContainsPredicateOperatorType:
        case NSLikePredicateOperatorType:
        case NSMatchesPredicateOperatorType: {
            if (!isString(operand))
                return std::nullopt;
            auto* string = dyn_cast<NSString>(value);
            if (!string)
                return value ? std::nullopt : std::optional<std::string>("0");
            return stringComparison(type, options, column, Ref<NSObject>(string), bindings);
        }
        default:
            return std::nullopt;
        }
    }

    const Schema& m_schema;
    NSPersistentStore* m_store;
    int m_aliases { 0 };
};

} // namespace

CompiledPredicate compilePredicate(const Schema& schema, NSPersistentStore* store, NSEntityDescription* entity, NSPredicate* predicate)
{
    CompiledPredicate result;
    if (!predicate)
        return result;
    Compiler compiler(schema, store);
    std::vector<NSPredicate*> parts;
    auto* compound = dyn_cast<NSCompoundPredicate>(predicate);
    if (compound && compound->compoundPredicateType() == NSAndPredicateType) {
        for (NSObject* sub : *compound->subpredicates())
            parts.push_back(cast<NSPredicate>(sub));
    } else {
        parts.push_back(predicate);
    }
    Ref<NSMutableArray> residual = NSMutableArray::array();
    for (NSPredicate* part : parts) {
        std::vector<Ref<NSObject>> bindings;
        std::optional<std::string> sql = compiler.predicate(part, entity, "t", bindings, 0);
        if (!sql) {
            residual->addObject(part);
            continue;
        }
        result.sql += (result.sql.empty() ? "(" : " AND (") + *sql + ")";
        for (Ref<NSObject>& binding : bindings)
            result.bindings.push_back(std::move(binding));
    }
    if (residual->count() == 1)
        result.residual = cast<NSPredicate>(residual->objectAtIndex(0));
    else if (residual->count() > 1)
        result.residual = NSCompoundPredicate::andPredicateWithSubpredicates(residual);
    return result;
}

bool compileSortDescriptors(NSEntityDescription* entity, const Table& table, NSArray* sortDescriptors, std::string& orderBy)
{
    orderBy.clear();
    if (!sortDescriptors || !sortDescriptors->count())
        return true;
    std::string clauses;
    for (NSObject* object : *sortDescriptors) {
        auto* descriptor = dyn_cast<NSSortDescriptor>(object);
        if (!descriptor || descriptor->comparator() || !descriptor->key())
            return false;
        auto* attribute = dyn_cast<NSAttributeDescription>(entity->propertyNamed(descriptor->key()));
        if (!attribute || attribute->isTransient())
            return false;
        std::string clause = "t." + quoted(table.columns[static_cast<size_t>(table.valueColumn.at(attribute))].name);
        switch (attribute->attributeType()) {
        case NSStringAttributeType: {
            const char* collation = collationForSelector(descriptor->selector());
            if (!collation)
                return false;
            clause += " COLLATE " + quoted(collation);
            break;
        }
        case NSInteger16AttributeType:
        case NSInteger32AttributeType:
        case NSInteger64AttributeType:
        case NSDecimalAttributeType:
        case NSDoubleAttributeType:
        case NSFloatAttributeType:
        case NSBooleanAttributeType:
        case NSDateAttributeType:
            if (descriptor->selector() != SELECTOR(compare:))
                return false;
            break;
        case NSBinaryDataAttributeType:
        case NSTransformableAttributeType:
        case NSUndefinedAttributeType:
        case NSObjectIDAttributeType:
            return false;
        }
        clause += descriptor->ascending() ? " ASC" : " DESC";
        clauses += (clauses.empty() ? "" : ", ") + clause;
    }
    orderBy = " ORDER BY " + clauses;
    return true;
}

} // namespace coredata::sqlite

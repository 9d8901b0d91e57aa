// StoreBenchmark.cpp: inserting and fetching 100,000 objects through the
// managed-object store against raw SQLite with prepared statements doing
// the same, in alternating rounds (Testing/SideBySide.h). Both write to an
// SQLite file with the write-ahead log and synchronous NORMAL; the row is
// a string, a 32-bit integer and a double. The store's side boxes its
// values and makes an object per row, as its callers do.
#include <CoreData/CoreData.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <Testing/SideBySide.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kObjects = 100000;

std::string temporaryDirectory()
{
    static const std::string directory = [] {
        char path[] = "/tmp/trellion-store-benchmark-XXXXXX";
        return std::string(mkdtemp(path) ? path : "/tmp");
    }();
    return directory;
}

void removeDatabase(const std::string& path)
{
    for (const char* suffix : { "", "-wal", "-shm" })
        unlink((path + suffix).c_str());
}

Ref<NSManagedObjectModel> benchmarkModel()
{
    Ref<NSEntityDescription> entity = make<NSEntityDescription>();
    entity->setName(NSSTR("Row"));
    auto attribute = [](const char* name, NSAttributeType type) {
        Ref<NSAttributeDescription> attribute = make<NSAttributeDescription>();
        attribute->setName(NSString::stringWithUTF8String(name));
        attribute->setAttributeType(type);
        return attribute;
    };
    entity->setProperties(NSArray::arrayWithObjects({ attribute("name", NSStringAttributeType).get(), attribute("count", NSInteger32AttributeType).get(),
        attribute("score", NSDoubleAttributeType).get() }));
    Ref<NSManagedObjectModel> model = make<NSManagedObjectModel>();
    model->setEntities(NSArray::arrayWithObject(entity));
    return model;
}

struct Row {
    std::string name;
    int32_t count;
    double score;
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> rows = [] {
        std::vector<Row> made;
        for (size_t i = 0; i < kObjects; ++i)
            made.push_back({ "row number " + std::to_string(i), static_cast<int32_t>(i), static_cast<double>(i) * 0.5 });
        return made;
    }();
    return rows;
}

// The names as the store's callers hold them.
const std::vector<Ref<NSString>>& names()
{
    static const std::vector<Ref<NSString>> names = [] {
        std::vector<Ref<NSString>> made;
        for (const Row& row : rows())
            made.push_back(NSString::stringWithUTF8String(row.name));
        return made;
    }();
    return names;
}

class StoreSide {
public:
    StoreSide()
        : m_model(benchmarkModel())
        , m_path(temporaryDirectory() + "/store.sqlite")
    {
    }

    void insert(size_t count)
    {
        removeDatabase(m_path);
        Ref<NSPersistentStoreCoordinator> coordinator = make<NSPersistentStoreCoordinator>(m_model);
        coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, NSURL::fileURLWithPath(NSString::stringWithUTF8String(m_path)), nullptr, nullptr);
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        NSEntityDescription* entity = m_model->entityNamed(NSSTR("Row"));
        NSString* name = NSSTR("name");
        NSString* countKey = NSSTR("count");
        NSString* score = NSSTR("score");
        for (size_t i = 0; i < count; ++i) {
            Ref<NSManagedObject> object = NSManagedObject::createWithEntity(entity, context);
            object->setValueForKey(names()[i], name);
            object->setValueForKey(NSNumber::numberWithInt(rows()[i].count), countKey);
            object->setValueForKey(NSNumber::numberWithDouble(rows()[i].score), score);
        }
        if (!context->save(nullptr))
            std::abort();
        m_coordinator = coordinator;
    }

    void fetch(size_t count)
    {
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(m_coordinator);
        Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(NSSTR("Row"));
        request->setReturnsObjectsAsFaults(false);
        Ref<NSArray> objects = context->executeFetchRequest(request, nullptr);
        if (!objects || objects->count() != count)
            std::abort();
        NSString* name = NSSTR("name");
        NSString* countKey = NSSTR("count");
        int64_t sum = 0;
        for (NSObject* object : *objects) {
            benchmark::DoNotOptimize(object->valueForKey(name).get());
            sum += cast<NSNumber>(object->valueForKey(countKey).get())->intValue();
        }
        benchmark::DoNotOptimize(sum);
    }

    void prepareForFetch() { insert(kObjects); }

private:
    Ref<NSManagedObjectModel> m_model;
    std::string m_path;
    Ref<NSPersistentStoreCoordinator> m_coordinator;
};

class RawSide {
public:
    RawSide()
        : m_path(temporaryDirectory() + "/raw.sqlite")
    {
    }
    ~RawSide() { sqlite3_close_v2(m_database); }

    void insert(size_t count)
    {
        sqlite3_close_v2(m_database);
        removeDatabase(m_path);
        sqlite3_open_v2(m_path.c_str(), &m_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(m_database, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_database, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_database, "CREATE TABLE row (id INTEGER PRIMARY KEY, name TEXT, count INTEGER, score REAL)", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_database, "INSERT INTO row (id, name, count, score) VALUES (?, ?, ?, ?)", -1, &statement, nullptr);
        sqlite3_exec(m_database, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < count; ++i) {
            const Row& row = rows()[i];
            sqlite3_bind_int64(statement, 1, static_cast<int64_t>(i + 1));
            sqlite3_bind_text(statement, 2, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
            sqlite3_bind_int(statement, 3, row.count);
            sqlite3_bind_double(statement, 4, row.score);
            if (sqlite3_step(statement) != SQLITE_DONE)
                std::abort();
            sqlite3_reset(statement);
        }
        sqlite3_exec(m_database, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(statement);
    }

    void fetch(size_t count)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_database, "SELECT id, name, count, score FROM row", -1, &statement, nullptr);
        std::vector<Row> fetched;
        fetched.reserve(count);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            fetched.push_back({ std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, 1))), sqlite3_column_int(statement, 2), sqlite3_column_double(statement, 3) });
        }
        sqlite3_finalize(statement);
        if (fetched.size() != count)
            std::abort();
        int64_t sum = 0;
        for (const Row& row : fetched)
            sum += row.count;
        benchmark::DoNotOptimize(sum);
    }

    void prepareForFetch() { insert(kObjects); }

private:
    std::string m_path;
    sqlite3* m_database { nullptr };
};

SideBySide s_insert;
SideBySide s_fetch;

void InsertObjectsVersusRawSQLite(benchmark::State& state)
{
    StoreSide store;
    RawSide raw;
    names();
    for (auto _ : state) {
        s_insert = compareSideBySide([&](size_t count) { store.insert(count); }, [&](size_t count) { raw.insert(count); }, kObjects, 5);
        reportSideBySide(state, s_insert);
    }
}
BENCHMARK(InsertObjectsVersusRawSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

void FetchObjectsVersusRawSQLite(benchmark::State& state)
{
    StoreSide store;
    RawSide raw;
    store.prepareForFetch();
    raw.prepareForFetch();
    for (auto _ : state) {
        s_fetch = compareSideBySide([&](size_t count) { store.fetch(count); }, [&](size_t count) { raw.fetch(count); }, kObjects, 5);
        reportSideBySide(state, s_fetch);
    }
}
BENCHMARK(FetchObjectsVersusRawSQLite)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("store / raw SQLite rate, 100,000 objects: insert and save %.2f, fetch %.2f\n", s_insert.ratio, s_fetch.ratio);
    return 0;
}

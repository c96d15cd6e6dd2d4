// Reading a 5 MB GraphQL introspection answer into the schema digest.
//
//   ParseIntrospection5MB            warm calls on one thread
//   ParseIntrospection5MBFreshThread each call on a thread of its own, as the
//                                    application runs an introspection
//
// Extra modes, used by bench/graphql-introspection-vs-graphql-js.sh:
//   --write-fixture=PATH [--bytes=N]  write the answer (default 5,000,000
//                                     bytes): the shape graphql-js's standard
//                                     introspection query gives, so that its
//                                     buildClientSchema accepts the same file
//   --time=PATH [--warmup=N] [--iterations=N]
//                                     parse PATH N times after the warm-up and
//                                     print "<median ms> <types> <operations>"
//   --first=PATH                      the first introspection of the process:
//                                     parse PATH once, on a thread of its own
//                                     as the application does, and print
//                                     "<ms> <types> <operations>"
//
// Every mode runs with the allocation threshold the application sets at start.

#include "BenchSupport.h"
#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"
#include "TarnKit/Base/Memory.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/JSON/JSON.h"
#include "TarnKit/Net/HTTPTransfer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quiller::GraphQLIntrospectionEngine::parseIntrospection;

// A small deterministic generator, so every run reads the same schema.
class Random {
public:
    std::uint32_t next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    std::size_t below(std::size_t bound) { return next() % bound; }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    std::uint64_t m_state = 0x5EED;
};

constexpr const char* kWords[] = {"account", "billing",  "customer", "delivery", "entry",
                                  "filter",  "invoice",  "ledger",   "member",   "order",
                                  "payment", "record",   "shipment", "tenant",   "user",
                                  "vendor",  "warehouse"};

class FixtureWriter {
public:
    explicit FixtureWriter(std::size_t targetBytes) : m_target(targetBytes) {}

    std::string write() {
        m_out.reserve(m_target + m_target / 8);
        m_out += R"({"data":{"__schema":{"queryType":{"name":"Query"},)"
                 R"("mutationType":{"name":"Mutation"},"subscriptionType":{"name":"Subscription"},)"
                 R"("types":[)";
        for (const char* scalar : {"String", "Int", "Float", "Boolean", "ID", "DateTime"})
            scalarType(scalar);
        for (int i = 0; i < kEnums; ++i)
            enumType(i);
        for (int i = 0; i < kInputs; ++i)
            inputType(i);
        // Object types until the roots are all that is left to write.
        const std::size_t rootsBytes = 200 * 1000;
        while (m_out.size() + rootsBytes < m_target)
            objectType("Type" + std::to_string(m_objects++), 8 + m_random.below(24));
        objectType("Query", 400);
        objectType("Mutation", 200);
        objectType("Subscription", 30);
        m_out += R"(],"directives":[]}}})";
        return std::move(m_out);
    }

private:
    static constexpr int kEnums = 30;
    static constexpr int kInputs = 60;

    void separator() {
        if (m_out.back() != '[')
            m_out.push_back(',');
    }
    void text(std::string_view value) { tarn::json::appendString(m_out, value); }
    void description() {
        if (m_random.chance(30)) {
            m_out += "null";
            return;
        }
        std::string sentence = "The ";
        const std::size_t words = 4 + m_random.below(14);
        for (std::size_t i = 0; i < words; ++i) {
            sentence += kWords[m_random.below(std::size(kWords))];
            sentence += i + 1 == words ? "." : " ";
        }
        if (m_random.chance(10))
            sentence += "\nSee \"docs/api\" for details.";
        text(sentence);
    }

    void named(const char* kind, const std::string& name) {
        m_out += R"({"kind":")";
        m_out += kind;
        m_out += R"(","name":)";
        text(name);
        m_out += R"(,"ofType":null})";
    }
    // One of the usual wrappings of a named type.
    void typeRef(const char* kind, const std::string& name) {
        const std::size_t shape = m_random.below(8);
        const auto nonNull = [&](auto inner) {
            m_out += R"({"kind":"NON_NULL","name":null,"ofType":)";
            inner();
            m_out += '}';
        };
        const auto list = [&](auto inner) {
            m_out += R"({"kind":"LIST","name":null,"ofType":)";
            inner();
            m_out += '}';
        };
        const auto base = [&] { named(kind, name); };
        const auto nonNullBase = [&] { nonNull(base); };
        switch (shape) {
        case 0:
        case 1:
            base();
            break;
        case 2:
        case 3:
            nonNullBase();
            break;
        case 4:
            list(base);
            break;
        case 5:
            list(nonNullBase);
            break;
        case 6:
            nonNull([&] { list(nonNullBase); });
            break;
        default:
            nonNull([&] { list([&] { nonNull([&] { list(nonNullBase); }); }); });
            break;
        }
    }

    // Opens a named type with its kind, name and description.
    void typeHead(const char* kind, const std::string& name) {
        separator();
        m_out += R"({"kind":")";
        m_out += kind;
        m_out += R"(","name":)";
        text(name);
        m_out += R"(,"description":)";
        description();
    }

    void scalarType(const char* name) {
        typeHead("SCALAR", name);
        m_out += R"(,"fields":null,"inputFields":null,"interfaces":null,"enumValues":null,)"
                 R"("possibleTypes":null})";
    }

    std::size_t enumSize(int index) const { return 3 + static_cast<std::size_t>(index) % 8; }
    std::string enumValue(int index, std::size_t value) const {
        return "VALUE_" + std::to_string(index) + "_" + std::to_string(value);
    }
    void enumType(int index) {
        typeHead("ENUM", "Enum" + std::to_string(index));
        m_out += R"(,"fields":null,"inputFields":null,"interfaces":null,"enumValues":[)";
        for (std::size_t value = 0; value < enumSize(index); ++value) {
            separator();
            m_out += R"({"name":)";
            text(enumValue(index, value));
            m_out += R"(,"description":null,"isDeprecated":false,"deprecationReason":null})";
        }
        m_out += R"(],"possibleTypes":null})";
    }

    // An argument or input field of a scalar, enum or earlier input type, with
    // a default now and then (always a literal graphql-js can read).
    void inputValue(const std::string& name, int inputsBefore) {
        separator();
        m_out += R"({"name":)";
        text(name);
        m_out += R"(,"description":)";
        description();
        m_out += R"(,"type":)";
        const std::size_t pick = m_random.below(10);
        std::string defaultValue;
        if (pick < 5) {
            const bool isInt = pick < 2;
            typeRef("SCALAR", isInt ? "Int" : pick < 4 ? "String" : "Boolean");
            if (m_random.chance(25))
                defaultValue = isInt ? "10" : pick < 4 ? "\"all\"" : "true";
        } else if (pick < 8 || inputsBefore == 0) {
            const int index = static_cast<int>(m_random.below(kEnums));
            typeRef("ENUM", "Enum" + std::to_string(index));
            if (m_random.chance(25))
                defaultValue = enumValue(index, 0);
        } else {
            typeRef("INPUT_OBJECT", "Input" + std::to_string(m_random.below(
                                                  static_cast<std::size_t>(inputsBefore))));
        }
        m_out += R"(,"defaultValue":)";
        if (defaultValue.empty())
            m_out += "null";
        else
            text(defaultValue);
        m_out += '}';
    }

    void inputType(int index) {
        typeHead("INPUT_OBJECT", "Input" + std::to_string(index));
        m_out += R"(,"fields":null,"inputFields":[)";
        const std::size_t count = 3 + m_random.below(6);
        for (std::size_t i = 0; i < count; ++i)
            inputValue(std::string(kWords[m_random.below(std::size(kWords))]) + std::to_string(i),
                       index);
        m_out += R"(],"interfaces":null,"enumValues":null,"possibleTypes":null})";
    }

    void field(std::size_t position) {
        separator();
        m_out += R"({"name":)";
        text(std::string(kWords[m_random.below(std::size(kWords))]) + "Field" +
             std::to_string(position));
        m_out += R"(,"description":)";
        description();
        m_out += R"(,"args":[)";
        const std::size_t args = m_random.chance(60) ? 0 : 1 + m_random.below(4);
        for (std::size_t i = 0; i < args; ++i)
            inputValue("arg" + std::to_string(i), kInputs);
        m_out += R"(],"type":)";
        const std::size_t pick = m_random.below(10);
        if (pick < 5 || m_objects == 0)
            typeRef("SCALAR", pick < 2   ? "String"
                              : pick < 3 ? "Int"
                              : pick < 4 ? "ID"
                                         : "DateTime");
        else if (pick < 6)
            typeRef("ENUM", "Enum" + std::to_string(m_random.below(kEnums)));
        else
            typeRef("OBJECT", "Type" + std::to_string(m_random.below(m_objects)));
        const bool deprecated = m_random.chance(5);
        m_out += R"(,"isDeprecated":)";
        m_out += deprecated ? "true" : "false";
        m_out += R"(,"deprecationReason":)";
        m_out += deprecated ? R"("Use another field.")" : "null";
        m_out += '}';
    }

    void objectType(const std::string& name, std::size_t fields) {
        typeHead("OBJECT", name);
        m_out += R"(,"fields":[)";
        for (std::size_t i = 0; i < fields; ++i)
            field(i);
        m_out += R"(],"inputFields":null,"interfaces":[],"enumValues":null,"possibleTypes":null})";
    }

    std::size_t m_target;
    std::string m_out;
    Random m_random;
    std::size_t m_objects = 0;
};

const std::string& fixture() {
    static const std::string answer = FixtureWriter(5'000'000).write();
    return answer;
}

void ParseIntrospection5MB(benchmark::State& state) {
    const std::string& answer = fixture();
    for (auto _ : state) {
        quiller::GraphQLSchemaSummary schema = parseIntrospection(answer);
        benchmark::DoNotOptimize(schema);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(ParseIntrospection5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void ParseIntrospection5MBFreshThread(benchmark::State& state) {
    const std::string& answer = fixture();
    for (auto _ : state) {
        std::thread([&answer] {
            quiller::GraphQLSchemaSummary schema = parseIntrospection(answer);
            benchmark::DoNotOptimize(schema);
        }).join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(ParseIntrospection5MBFreshThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The answer as a response body arrives: in a string with the transfer's
// spare room behind it. Absent when the file cannot be read.
std::optional<std::string> readAnswer(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        std::cerr << "cannot read " << path << '\n';
        return std::nullopt;
    }
    std::string answer;
    answer.reserve(static_cast<std::size_t>(file.tellg()) + tarn::HTTPTransfer::kBodyPaddingBytes);
    file.seekg(0);
    answer.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return answer;
}

void printResult(double milliseconds, const quiller::GraphQLSchemaSummary& schema) {
    std::cout << tarn::numbers::formatFixed(milliseconds, 3) << ' ' << schema.typesByName.size()
              << ' ' << schema.operations.size() << std::endl;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Nothing has parsed an answer in this process before: the time includes
// every first-use cost the parse has. The reader's thread is started before
// the clock, as the application's job thread exists before its answer does.
int timeFirstParse(const std::string& path) {
    const std::optional<std::string> answer = readAnswer(path);
    if (!answer)
        return 1;
    std::mutex lock;
    std::condition_variable changed;
    bool go = false;
    double milliseconds = 0;
    quiller::GraphQLSchemaSummary schema;
    std::exception_ptr failure;
    std::thread reader([&] {
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return go; });
        }
        try {
            const auto start = std::chrono::steady_clock::now();
            schema = parseIntrospection(*answer);
            milliseconds = millisecondsSince(start);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    {
        const std::lock_guard guard(lock);
        go = true;
    }
    changed.notify_one();
    reader.join();
    if (failure)
        std::rethrow_exception(failure);
    printResult(milliseconds, schema);
    return 0;
}

int timeParses(const std::string& path, long long warmup, long long iterations) {
    const std::optional<std::string> read = readAnswer(path);
    if (!read)
        return 1;
    const std::string& answer = *read;
    quiller::GraphQLSchemaSummary schema;
    for (long long i = 0; i < warmup; ++i)
        schema = parseIntrospection(answer);
    std::vector<double> times;
    for (long long i = 0; i < iterations; ++i) {
        const auto start = std::chrono::steady_clock::now();
        schema = parseIntrospection(answer);
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    printResult(times[times.size() / 2], schema);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    tarn::memory::keepLargeAllocationsMapped();
    if (const auto path = quiller::bench::option(argc, argv, "--first")) {
        try {
            return timeFirstParse(*path);
        } catch (const std::exception& error) {
            std::cerr << "parse failed: " << error.what() << '\n';
            return 1;
        }
    }
    if (const auto path = quiller::bench::option(argc, argv, "--write-fixture")) {
        const auto bytes =
            quiller::bench::positiveOption(argc, argv, "--bytes", 5'000'000, 1'000'000'000);
        if (!bytes) {
            std::cerr << "--bytes takes a positive number\n";
            return 2;
        }
        std::ofstream(*path, std::ios::binary)
            << FixtureWriter(static_cast<std::size_t>(*bytes)).write();
        return 0;
    }
    if (const auto path = quiller::bench::option(argc, argv, "--time")) {
        const auto warmup = quiller::bench::positiveOption(argc, argv, "--warmup", 5);
        const auto iterations = quiller::bench::positiveOption(argc, argv, "--iterations", 15);
        if (!warmup || !iterations) {
            std::cerr << "--warmup and --iterations take a positive number\n";
            return 2;
        }
        try {
            return timeParses(*path, *warmup, *iterations);
        } catch (const std::exception& error) {
            std::cerr << "parse failed: " << error.what() << '\n';
            return 1;
        }
    }
    return quiller::bench::runRegisteredBenchmarks(argc, argv);
}

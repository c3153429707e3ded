// The thread count of a run and the parallel loop.
#include "support/threads.hpp"

#include "common/test_common.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zirmo;
using test::ThreadCount;

namespace {

struct CountCase {
    const char* value; // OMP_NUM_THREADS, nullptr when unset
    int count;
};

TEST(Threads, CountFromEnvironment) {
    const CountCase cases[] = {
        {nullptr, 1}, {"", 1},    {"1", 1},  {"0", 1},  {"8", 8},   {" 4 ", 4}, {"8,2", 8},
        {"3, 1", 3},  {"abc", 1}, {"-3", 1}, {"2x", 1}, {"1.5", 1}, {"16", 16}, {"99999999999", 1'000'000},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(threads::count_from_environment(c.value), c.count) << (c.value ? c.value : "(unset)");
}

// Points per index that make any loop of two indices or more run on several threads.
constexpr long long many = threads::min_points_per_team;

#ifdef _OPENMP
TEST(Threads, SetCountIsTheLoopsCount) {
    ThreadCount restore(1);
    threads::set_count(3);
    EXPECT_EQ(threads::count(), 3);
    threads::set_count(0);
    EXPECT_EQ(threads::count(), 1);
}

// The rule of a run: one thread without OMP_NUM_THREADS, whatever OpenMP's own default; the count
// it asks for otherwise.
TEST(Threads, UseEnvironmentMakesOneThreadTheDefault) {
    ThreadCount restore(1);
    const char* before = std::getenv("OMP_NUM_THREADS");
    const std::string saved = before ? before : "";
    const struct {
        const char* value;
        int count;
    } cases[] = {{nullptr, 1}, {"3", 3}, {"1", 1}, {"two", 1}, {"5,1", 5}};
    for (const auto& c : cases) {
        threads::set_count(7);
        if (c.value)
            setenv("OMP_NUM_THREADS", c.value, 1);
        else
            unsetenv("OMP_NUM_THREADS");
        threads::use_environment();
        EXPECT_EQ(threads::count(), c.count) << (c.value ? c.value : "(unset)");
    }
    if (before)
        setenv("OMP_NUM_THREADS", saved.c_str(), 1);
    else
        unsetenv("OMP_NUM_THREADS");
}

struct TeamCase {
    int count, indices;
    long long points_per_index;
    int team;
};

TEST(Threads, SmallLoopsStayOnOneThread) {
    const long long m = threads::min_points_per_team;
    const TeamCase cases[] = {
        {1, 1000, m, 1}, {4, 1000, m, 4}, {4, 1, m * 10, 1}, {4, 2, m / 2, 2},   {4, 2, m / 2 - 1, 1},
        {4, 3, m, 3},    {4, 100, 0, 1},  {4, 100, -5, 1},   {8, 1 << 20, 1, 8}, {8, (1 << 15) - 1, 1, 1},
    };
    for (const TeamCase& c : cases) {
        ThreadCount t(c.count);
        EXPECT_EQ(threads::team_for(c.indices, c.points_per_index), c.team)
            << c.count << " threads, " << c.indices << " x " << c.points_per_index;
    }
}
#endif

// A work value that records which thread made it.
struct Work {
    std::thread::id made_on = std::this_thread::get_id();
    int uses = 0;
};

TEST(Threads, EveryIndexOnceAndTheFirstOnTheCaller) {
    for (const int n : {1, 4}) {
        ThreadCount t(n);
        const int first = -3, last = 500;
        std::vector<int> runs(last - first + 1, 0);
        std::vector<std::thread::id> on(runs.size());
        std::vector<char> own_work(runs.size()); // not bool: threads write neighbouring elements
        Work caller;
        threads::for_each(first, last, many, caller, [&](Work& w, int k) {
            const auto at = static_cast<std::size_t>(k - first);
            ++runs[at];
            ++w.uses;
            on[at] = std::this_thread::get_id();
            // Each thread has a work value of its own: the caller's, or one made on the thread.
            own_work[at] = &w == &caller ? on[at] == caller.made_on : w.made_on == on[at];
        });
        for (std::size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k], 1) << "index " << first + static_cast<int>(k) << " with " << n << " threads";
            EXPECT_TRUE(own_work[k]) << "index " << first + static_cast<int>(k) << " with " << n << " threads";
        }
        EXPECT_EQ(on[0], std::this_thread::get_id());
        EXPECT_GE(caller.uses, 1);
        if (n == 1) {
            EXPECT_EQ(caller.uses, static_cast<int>(runs.size()));
        }
    }
}

TEST(Threads, EmptySingleAndSmallRanges) {
    ThreadCount t(4);
    int calls = 0;
    threads::for_each(5, 4, many, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
    threads::for_each(7, 7, many, [&](int k) { calls += k; });
    EXPECT_EQ(calls, 7);
    // A loop of few points runs in order on the calling thread.
    std::vector<int> order;
    std::vector<std::thread::id> on;
    threads::for_each(1, 100, 10, [&](int k) {
        order.push_back(k);
        on.push_back(std::this_thread::get_id());
    });
    ASSERT_EQ(order.size(), 100U);
    for (int k = 1; k <= 100; ++k) {
        EXPECT_EQ(order[static_cast<std::size_t>(k - 1)], k);
        EXPECT_EQ(on[static_cast<std::size_t>(k - 1)], std::this_thread::get_id());
    }
}

TEST(Threads, TheLowestIndexThatThrowsIsThrown) {
    for (const int n : {1, 4}) {
        ThreadCount t(n);
        for (const int bad : {1, 2, 57, 400}) {
            std::vector<int> ran(401, 0);
            try {
                threads::for_each(1, 400, many, [&](int k) {
                    ran[static_cast<std::size_t>(k)] = 1;
                    if (k == bad || k == bad + 3 || k == 400) throw std::runtime_error(std::to_string(k));
                });
                ADD_FAILURE() << "nothing thrown";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), std::to_string(bad)) << n << " threads";
            }
            // Every index below the one that threw ran; the first alone when it threw.
            for (int k = 1; k < bad; ++k) EXPECT_EQ(ran[static_cast<std::size_t>(k)], 1) << k;
            if (bad == 1) {
                for (int k = 2; k <= 400; ++k) EXPECT_EQ(ran[static_cast<std::size_t>(k)], 0) << k;
            }
        }
    }
}

// Loops do not nest: inside a parallel loop an inner loop runs on the thread of its outer index.
// (The first index runs before the team starts, where an inner loop may have one of its own.)
TEST(Threads, ALoopInsideALoopStaysOnItsThread) {
    ThreadCount t(4);
    std::vector<int> counts(40, 0);
    std::vector<std::vector<std::thread::id>> inner(40, std::vector<std::thread::id>(50));
    std::vector<std::thread::id> outer(40);
    threads::for_each(0, 39, many, [&](int k) {
        const auto at = static_cast<std::size_t>(k);
        outer[at] = std::this_thread::get_id();
        counts[at] = threads::count();
        threads::for_each(0, 49, many,
                          [&](int m) { inner[at][static_cast<std::size_t>(m)] = std::this_thread::get_id(); });
    });
    for (std::size_t k = 1; k < outer.size(); ++k) {
        EXPECT_EQ(counts[k], 1) << k;
        for (const std::thread::id& id : inner[k]) EXPECT_EQ(id, outer[k]) << k;
    }
}

} // namespace

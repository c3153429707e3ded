// The thread count of a run and the parallel loop.
#include "support/threads.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zirmo;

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

// Gives the count back when a test ends, whatever it set.
struct OneThreadAfter {
    int previous = threads::count();
    ~OneThreadAfter() { threads::set_count(previous); }
};

#ifdef _OPENMP
TEST(Threads, SetCountIsTheLoopsCount) {
    OneThreadAfter restore;
    threads::set_count(3);
    EXPECT_EQ(threads::count(), 3);
    threads::set_count(0);
    EXPECT_EQ(threads::count(), 1);
}
#endif

// A work value that records which thread made it.
struct Work {
    std::thread::id made_on = std::this_thread::get_id();
    int uses = 0;
};

TEST(Threads, EveryIndexOnceAndTheFirstOnTheCaller) {
    OneThreadAfter restore;
    for (const int n : {1, 4}) {
        threads::set_count(n);
        const int first = -3, last = 500;
        std::vector<int> runs(last - first + 1, 0);
        std::vector<std::thread::id> on(runs.size());
        std::vector<char> own_work(runs.size()); // not bool: threads write neighbouring elements
        Work caller;
        threads::for_each(first, last, caller, [&](Work& w, int k) {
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

TEST(Threads, EmptyAndSingleRanges) {
    OneThreadAfter restore;
    threads::set_count(4);
    int calls = 0;
    threads::for_each(5, 4, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
    threads::for_each(7, 7, [&](int k) { calls += k; });
    EXPECT_EQ(calls, 7);
}

TEST(Threads, TheLowestIndexThatThrowsIsThrown) {
    OneThreadAfter restore;
    for (const int n : {1, 4}) {
        threads::set_count(n);
        for (const int bad : {1, 2, 57, 400}) {
            std::vector<int> ran(401, 0);
            try {
                threads::for_each(1, 400, [&](int k) {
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
    OneThreadAfter restore;
    threads::set_count(4);
    std::vector<int> counts(40, 0);
    std::vector<std::vector<std::thread::id>> inner(40, std::vector<std::thread::id>(50));
    std::vector<std::thread::id> outer(40);
    threads::for_each(0, 39, [&](int k) {
        const auto at = static_cast<std::size_t>(k);
        outer[at] = std::this_thread::get_id();
        counts[at] = threads::count();
        threads::for_each(0, 49, [&](int m) { inner[at][static_cast<std::size_t>(m)] = std::this_thread::get_id(); });
    });
    for (std::size_t k = 1; k < outer.size(); ++k) {
        EXPECT_EQ(counts[k], 1) << k;
        for (const std::thread::id& id : inner[k]) EXPECT_EQ(id, outer[k]) << k;
    }
}

} // namespace

// The fixture of the best-question rule tests: a key made of a case's links
// (and any SQL run on it before the run starts), with a run driver whose
// BestRule setting is the value the case is run with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {

class RuleRun {
public:
    RuleRun(const std::vector<TestKey::Link>& links, const std::string& bestRule,
            run::RunMode mode = run::RunMode::StoredQueries,
            const std::vector<std::string>& setupSql = {}) {
        for (const TestKey::Link& l : links) key.link(l[0], l[1], l[2]);
        for (const std::string& sql : setupSql) key.db().exec(sql);
        m_run = std::make_unique<RunDriver>(key, mode);
        m_run->settings.values["BestRule"] = bestRule;
    }

    TestKey key;
    RunDriver& run() { return *m_run; }

private:
    std::unique_ptr<RunDriver> m_run;  // made once the key is filled
};

}  // namespace tarsel::testing

// Logic: one statement of the logic engine: a rule (condition IMPLIES or EQUALS resolution) or a
// definition (a clause other statements name by its id), and LogicResult, one applying rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atlas_ui/LogicClause.h"

class Logic;

struct LogicResult {
    ClauseType type = ectNone;
    bool leftHeld = false;
    // Only for ectEquals.
    bool rightHeld = false;
    std::shared_ptr<Logic> statement;
};

class Logic : public std::enable_shared_from_this<Logic> {
  public:
    // The statement for a normalised text; null when not accepted (dropped without a line,
    // but for the clause parser's).
    static std::shared_ptr<Logic> Create(int64_t id, const std::string& text);

    // Whether the rule applies to the facts; the result is filled either way.
    bool Resolve(const std::vector<int64_t>& facts, LogicResult& result);

    int64_t GetId() const { return id_; }
    ClauseType GetType() const { return type_; }
    const std::shared_ptr<Clause>& GetLeft() const { return left_; }
    const std::shared_ptr<Clause>& GetRight() const { return right_; }

  private:
    int64_t id_ = 0;
    std::shared_ptr<Clause> left_;
    std::shared_ptr<Clause> right_;
    ClauseType type_ = ectNone;
};

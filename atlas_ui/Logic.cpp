/*
 * Builds a statement from normalised text and tests it against a list of facts. Text without "="
 * becomes a definition held in the left clause alone; other text must split into left side,
 * operator and right side.
 */
#include "atlas_ui/Logic.h"

std::shared_ptr<Logic> Logic::Create(int64_t id, const std::string& text) {
    auto statement = std::make_shared<Logic>();
    statement->id_ = id;
    if (text.find('=') == std::string::npos) {
        statement->left_ = Clause::Create(text);
    } else {
        const std::vector<std::string> tokens = LogicTokens(text);
        const auto& operators = LogicOperatorTable();
        const auto op = tokens.size() == 3 ? operators.find(tokens[1]) : operators.end();
        if (op != operators.end()) {
            statement->type_ = op->second;
            // A nested "=" is refused because Clause::Evaluate has no case for "=>" or "==" and
            // would yield false.
            if (tokens[0].find('=') != std::string::npos || tokens[2].find('=') != std::string::npos) {
                statement->type_ = ectNone;
            } else {
                statement->left_ = Clause::Create(tokens[0]);
                statement->right_ = Clause::Create(tokens[2]);
                // Both sides are dropped together, or a good left side would pass the null check
                // below.
                if (!statement->left_ || !statement->right_) {
                    statement->left_.reset();
                    statement->right_.reset();
                    statement->type_ = ectNone;
                }
            }
        }
    }
    if (!statement->left_)
        return nullptr;
    return statement;
}

bool Logic::Resolve(const std::vector<int64_t>& facts, LogicResult& result) {
    result = LogicResult{type_, false, false, shared_from_this()};
    if (type_ != ectImplies && type_ != ectEquals)
        return false;
    result.leftHeld = left_->Evaluate(facts);
    if (result.leftHeld)
        return true;
    // The right side is tried only after the left failed, so rightHeld stays false when both would
    // hold.
    if (type_ == ectEquals && right_) {
        result.rightHeld = right_->Evaluate(facts);
        if (result.rightHeld)
            return true;
    }
    return false;
}

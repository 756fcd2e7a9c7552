#pragma once
// Ids handed to clients for agents and relays: the first is random below 10000, later ones count up,
// so an id from an earlier server run is unlikely to name a current object. Not locked: the owner's
// table lock covers it.

#include <cstdint>
#include <random>

namespace tarn {

class TIdSequence {
public:
    std::int32_t Next() {
        if (last_ < 0) {
            std::mt19937 random{std::random_device{}()};
            last_ = std::uniform_int_distribution<std::int32_t>(0, 9999)(random);
        } else {
            ++last_;
        }
        return last_;
    }

private:
    std::int32_t last_ = -1;
};

}  // namespace tarn

#pragma once

#include <optional>
#include <string>

#include "src/core/util/json.hpp"
#include "src/features/api_server/domain/entities/media_entity.hpp"
#include "src/features/api_server/domain/entities/patient_entity.hpp"

namespace quorvel {

// An event pushed to every WebSocket of a user. All seven keys are always written; absent values as null.
struct WebSocketEventEntity {
    std::string type;
    std::string userId;
    std::optional<std::string> eventId;
    std::optional<PatientEntity> patient;
    std::optional<MediaEntity> media;
    std::optional<std::string> mediaId;
    std::optional<std::string> deviceId;

    [[nodiscard]] WebSocketEventEntity copyWithEventId(std::string newEventId) const {
        WebSocketEventEntity copy = *this;
        copy.eventId = std::move(newEventId);
        return copy;
    }

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] std::string toString() const;
    friend bool operator==(const WebSocketEventEntity&, const WebSocketEventEntity&) = default;
};

}  // namespace quorvel

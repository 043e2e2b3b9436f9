/*
 * Turns the patient, media and event entities into JSON and into readable text. The event builds
 * on the other two: its optional patient and media are written by their own toJson or toString,
 * called through two helper templates that also take plain strings. In both forms an absent value
 * stays visible, as a JSON null or as the word null.
 */
#include "src/features/api_server/domain/entities/media_entity.hpp"
#include "src/features/api_server/domain/entities/patient_entity.hpp"
#include "src/features/api_server/domain/entities/websocket_event_entity.hpp"

namespace quorvel {
namespace {

template <typename T>
Json optionalJson(const std::optional<T>& value) {
    if (!value) {
        return nullptr;
    }
    // This must be if constexpr: std::string has no toJson, so the other branch must not be
    // compiled for it.
    if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else {
        return value->toJson();
    }
}

template <typename T>
std::string optionalText(const std::optional<T>& value) {
    if (!value) {
        // In this form an absent value and a string holding the word null look the same; only the
        // JSON tells them apart.
        return "null";
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else {
        return value->toString();
    }
}

}  // namespace

Json PatientEntity::toJson() const {
    Json json;
    json["id"] = id;
    json["firstName"] = firstName;
    json["lastName"] = lastName;
    // The JSON carries the date as ISO 8601 text, while toString below uses the date's own text
    // form.
    json["lastModifiedDate"] = lastModifiedDate.toIso8601String();
    json["photosCount"] = photosCount;
    return json;
}

std::string PatientEntity::toString() const {
    return "PatientEntity(id: " + id + ", firstName: " + firstName + ", lastName: " + lastName +
           ", lastModifiedDate: " + lastModifiedDate.toString() +
           ", photosCount: " + std::to_string(photosCount) + ")";
}

Json MediaEntity::toJson() const {
    Json json;
    json["id"] = id;
    json["mimeType"] = mimeType;
    json["size"] = size;
    json["mediaDate"] = mediaDate.toIso8601String();
    return json;
}

std::string MediaEntity::toString() const {
    return "MediaEntity(id: " + id + ", mimeType: " + mimeType + ", size: " + std::to_string(size) +
           ", mediaDate: " + mediaDate.toString() + ")";
}

Json WebSocketEventEntity::toJson() const {
    Json json;
    json["type"] = type;
    json["userId"] = userId;
    json["eventId"] = optionalJson(eventId);
    json["patient"] = optionalJson(patient);
    json["media"] = optionalJson(media);
    json["mediaId"] = optionalJson(mediaId);
    json["deviceId"] = optionalJson(deviceId);
    return json;
}

std::string WebSocketEventEntity::toString() const {
    return "WebSocketEventEntity(type: " + type + ", userId: " + userId +
           ", eventId: " + optionalText(eventId) + ", patient: " + optionalText(patient) +
           ", media: " + optionalText(media) + ", mediaId: " + optionalText(mediaId) +
           ", deviceId: " + optionalText(deviceId) + ")";
}

}  // namespace quorvel

#include "network.h"

#include "client.h"
#include "list.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/writer.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

List* callbacks = nullptr;
// The host whose sends wait for its owner's flush (network_hold_flushes).
ENetHost* held_flush_host = nullptr;

// RapidJSON's stacks do not check what their allocator returns, so a failed
// malloc would be written through. This allocator throws instead; the
// module's entry points catch std::bad_alloc and drop the message.
struct JsonAllocator {
    static constexpr bool kNeedFree = true;

    void* Malloc(size_t size) { return size ? ::operator new(size) : nullptr; }

    void* Realloc(void* original, size_t original_size, size_t new_size) {
        if (new_size == 0) {
            Free(original);
            return nullptr;
        }
        void* resized = ::operator new(new_size);
        if (original) memcpy(resized, original, original_size < new_size ? original_size : new_size);
        Free(original);
        return resized;
    }

    static void Free(void* pointer) { ::operator delete(pointer); }
};

// The output of the JSON writer: a text in memory from malloc, so that it can
// become the packet's data as it is.
class MessageText {
public:
    using Ch = char;

    MessageText() = default;
    MessageText(const MessageText&) = delete;
    MessageText& operator=(const MessageText&) = delete;
    ~MessageText() { free(data); }

    void Put(char c) {
        if (length + 1 >= capacity) grow();
        data[length++] = c;
    }
    void Flush() {}

    // The NUL-terminated text; the caller frees it.
    char* release() {
        if (length + 1 > capacity) grow();
        data[length] = '\0';
        char* text = data;
        data = nullptr;
        length = capacity = 0;
        return text;
    }

private:
    void grow() {
        // Every message but a join with an odd name fits the first block.
        size_t larger = capacity ? capacity * 2 : 256;
        auto* resized = static_cast<char*>(realloc(data, larger));
        if (!resized) throw std::bad_alloc();
        data = resized;
        capacity = larger;
    }

    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
};

// Each value is formatted into a buffer of its own, as long as this, and cut
// to 63 characters (only a map name can be that long).
constexpr size_t value_text_size = 64;

// A string value in its quotes. RapidJSON writes \b, \t, \n, \f and \r in
// their short forms; our texts write every control character as \u00XX, the
// quote and the backslash after a backslash, everything else (the slash too)
// as it is.
struct JsonStringText {
    char data[(value_text_size - 1) * 6 + 3];
    size_t length;
};

void json_string_text(const char* value, JsonStringText* out) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    size_t length = 0;
    out->data[length++] = '"';
    for (const char* c = value; *c; c++) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            out->data[length++] = '\\';
            out->data[length++] = static_cast<char>(byte);
        } else if (byte < 0x20) {
            memcpy(out->data + length, "\\u00", 4);
            length += 4;
            out->data[length++] = hex_digits[byte >> 4];
            out->data[length++] = hex_digits[byte & 0xF];
        } else {
            out->data[length++] = static_cast<char>(byte);
        }
    }
    out->data[length++] = '"';
    out->length = length;
}

using JsonWriter =
    rapidjson::Writer<MessageText, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;

// One message's object, its members appended in order. The values go through
// RawValue so that the "%d" and "%f" texts reach the wire unchanged.
class MessageWriter {
public:
    MessageWriter() { writer.StartObject(); }

    void add_int(const char* name, int value) {
        char text[value_text_size];
        snprintf(text, sizeof text, "%d", value);
        add_number(name, text);
    }

    void add_float(const char* name, float value) {
        char text[value_text_size];
        snprintf(text, sizeof text, "%f", static_cast<double>(value));
        add_number(name, text);
    }

    void add_string(const char* name, const char* value) {
        char text[value_text_size];
        snprintf(text, sizeof text, "%s", value);
        JsonStringText quoted;
        json_string_text(text, &quoted);
        writer.Key(name);
        writer.RawValue(quoted.data, quoted.length, rapidjson::kStringType);
    }

    char* finish() {
        writer.EndObject();
        return text.release();
    }

private:
    void add_number(const char* name, const char* value) {
        writer.Key(name);
        writer.RawValue(value, strlen(value), rapidjson::kNumberType);
    }

    MessageText text;
    // One level deep: the message's object.
    JsonWriter writer{text, nullptr, 1};
};

// Runs a builder that appends a message's members; null when memory runs out.
template <typename AppendMembers>
char* message_text_build(AppendMembers append_members) {
    try {
        MessageWriter message;
        append_members(message);
        return message.finish();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void network_packet_free_text(ENetPacket* packet) { free(packet->data); }

void network_send_text(ENetHost* host, ENetPeer* peer, char* text) {
    if (text) network_send_message(host, peer, static_cast<int>(strlen(text)), text);
}

enum class JsonKind { string, number, other };

struct JsonMember {
    std::string name;
    JsonKind kind;
    // The text of a string (escapes undone) or of a number; empty otherwise.
    std::string text;
};

// A parsed document: the top-level members of its object, in text order.
// Nested values are kept only as their kind.
using JsonObject = std::vector<JsonMember>;

// Collects the top-level members from RapidJSON's SAX events. Returning false
// stops the parse: the top level must be an object.
struct JsonObjectHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonObjectHandler> {
    explicit JsonObjectHandler(JsonObject& root) : root(root) {}

    // null, true and false; numbers arrive as RawNumber.
    bool Default() { return add_value(JsonKind::other, nullptr, 0); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return add_value(JsonKind::number, text, length);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return add_value(JsonKind::string, text, length);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (depth == 1) key.assign(text, length);
        return true;
    }
    bool StartObject() {
        if (depth > 0) add_value(JsonKind::other, nullptr, 0);
        depth++;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        depth--;
        return true;
    }
    bool StartArray() {
        if (!add_value(JsonKind::other, nullptr, 0)) return false;
        depth++;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        depth--;
        return true;
    }

private:
    bool add_value(JsonKind kind, const char* text, size_t length) {
        if (depth == 0) return false;
        if (depth == 1) root.push_back({key, kind, text ? std::string(text, length) : std::string()});
        return true;
    }

    JsonObject& root;
    size_t depth = 0;
    std::string key;
};

// Numbers arrive as their own text, so that they read as atoi and atof read
// them; iterative parsing keeps any nesting depth off the call stack. No
// trailing text is allowed after the object.
constexpr unsigned json_parse_flags =
    rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

// 1 when the text is one JSON object; its top-level members go to root.
int json_parse_object(std::string_view text, JsonObject& root) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    JsonObjectHandler handler(root);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator> reader;
    return !reader.Parse<json_parse_flags>(stream, handler).IsError();
}

// The first member of that name; a later one of the same name is never seen.
const JsonMember* json_find_member(const JsonObject& root, const char* name) {
    for (const JsonMember& member : root)
        if (member.name == name) return &member;
    return nullptr;
}

int json_get_int_value(const JsonObject& root, const char* name) {
    const JsonMember* member = json_find_member(root, name);
    return member && member->kind == JsonKind::number ? atoi(member->text.c_str()) : 0;
}

float json_get_float_value(const JsonObject& root, const char* name) {
    const JsonMember* member = json_find_member(root, name);
    return member && member->kind == JsonKind::number
               ? static_cast<float>(atof(member->text.c_str()))
               : 0.0f;
}

// Copies a string member into source, cut to fit its size; leaves source as
// it was when the member is missing or not a string.
void json_get_string_value(const JsonObject& root, const char* name, char* source, size_t size) {
    const JsonMember* member = json_find_member(root, name);
    if (!member || member->kind != JsonKind::string || size == 0) return;
    const size_t length = member->text.size() < size - 1 ? member->text.size() : size - 1;
    memcpy(source, member->text.data(), length);
    source[length] = '\0';
}

// Truncation toward zero; a peer may send any number, so values beyond the
// int range are held at its ends.
int float_to_int(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT_MAX;
    if (value < -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

void network_message_read_members(const JsonObject& root, NetworkMessage* message) {
    switch (message->type) {
    case NETWORK_MESSAGE_JOIN:
        message->join.id = json_get_int_value(root, "id");
        message->join.x = json_get_float_value(root, "x");
        message->join.y = json_get_float_value(root, "y");
        message->join.angle = json_get_float_value(root, "angle");
        message->join.speed = json_get_float_value(root, "speed");
        json_get_string_value(root, "map", message->join.map, sizeof message->join.map);
        break;
    case NETWORK_MESSAGE_LEAVE:
        message->leave.id = json_get_int_value(root, "id");
        break;
    case NETWORK_MESSAGE_UPDATE:
        message->update.id = json_get_int_value(root, "id");
        message->update.x = json_get_float_value(root, "x");
        message->update.y = json_get_float_value(root, "y");
        message->update.angle = json_get_float_value(root, "angle");
        message->update.speed = json_get_float_value(root, "speed");
        message->update.health = float_to_int(json_get_float_value(root, "health"));
        message->update.move_forward = json_get_int_value(root, "move_forward");
        message->update.move_backward = json_get_int_value(root, "move_backward");
        message->update.strafe_left = json_get_int_value(root, "strafe_left");
        message->update.strafe_right = json_get_int_value(root, "strafe_right");
        break;
    case NETWORK_MESSAGE_CHAT:
        break;
    case NETWORK_MESSAGE_KILL:
        message->kill.id = json_get_int_value(root, "id");
        break;
    case NETWORK_MESSAGE_RESPAWN:
        message->respawn.id = json_get_int_value(root, "id");
        break;
    case NETWORK_MESSAGE_HIT:
        message->hit.source = json_get_int_value(root, "source");
        message->hit.target = json_get_int_value(root, "target");
        break;
    case NETWORK_MESSAGE_END_GAME:
        message->end.winner = json_get_int_value(root, "winner");
        break;
    }
}

NetworkMessage* network_message_decode(std::string_view text) {
    try {
        JsonObject root;
        // A whole update fits without growing.
        root.reserve(12);
        if (!json_parse_object(text, root)) return nullptr;
        const int type = json_get_int_value(root, "type");
        if (type < NETWORK_MESSAGE_JOIN || type > NETWORK_MESSAGE_END_GAME) return nullptr;
        auto* message = static_cast<NetworkMessage*>(calloc(1, sizeof(NetworkMessage)));
        if (!message) return nullptr;
        message->type = type;
        network_message_read_members(root, message);
        return message;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void network_setup() {
    if (enet_initialize() != 0) exit(1);
}

void network_quit() { enet_deinitialize(); }

void network_event_manager_setup() {
    if (!callbacks) callbacks = list_new(free);
}

void network_event_manager_quit() {
    list_free(callbacks);
    callbacks = nullptr;
}

void network_event_manager_register_callback(void (*callback)(ENetEvent* event)) {
    if (!callbacks || !callback) return;
    auto* record = static_cast<NetworkEventCallback*>(malloc(sizeof(NetworkEventCallback)));
    if (!record) return;
    record->invoke = callback;
    list_add(callbacks, record);
}

void network_event_manager_update() {
    ENetEvent event;
    // 10 ms in all, not 10 ms per call: a server whose traffic never left a
    // 10 ms gap would otherwise hold the frame for as long as it lasted.
    const enet_uint32 started = enet_time_get();
    // A callback may tear the connection down and destroy the host (the
    // disconnect callback does), so the host is fetched before every call.
    for (ENetHost* host = client_get_host(); host; host = client_get_host()) {
        if (network_service_within(host, &event, started, 10) <= 0) return;
        for (ListNode* node = callbacks ? callbacks->first : nullptr; node;) {
            ListNode* next = node->next;
            static_cast<NetworkEventCallback*>(node->data)->invoke(&event);
            node = next;
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
}

char* network_message_text_join(const GameObject* object, const Map* map) {
    if (!object || !map || !map->name) return nullptr;
    return message_text_build([&](MessageWriter& message) {
        message.add_int("type", NETWORK_MESSAGE_JOIN);
        message.add_int("id", object->id);
        message.add_float("x", object->x);
        message.add_float("y", object->y);
        message.add_float("angle", object->angle);
        message.add_float("speed", object->speed);
        message.add_string("map", map->name);
    });
}

char* network_message_text_update(const GameObject* object) {
    if (!object) return nullptr;
    return message_text_build([&](MessageWriter& message) {
        message.add_int("type", NETWORK_MESSAGE_UPDATE);
        message.add_int("id", object->id);
        message.add_float("x", object->x);
        message.add_float("y", object->y);
        message.add_float("angle", object->angle);
        message.add_float("speed", object->speed);
        message.add_int("health", object->health);
        message.add_int("move_forward", object->move_forward);
        message.add_int("move_backward", object->move_backward);
        message.add_int("strafe_left", object->strafe_left);
        message.add_int("strafe_right", object->strafe_right);
    });
}

char* network_message_text_kill(const GameObject* object) {
    if (!object) return nullptr;
    return message_text_build([&](MessageWriter& message) {
        message.add_int("type", NETWORK_MESSAGE_KILL);
        message.add_int("id", object->id);
    });
}

char* network_message_text_respawn(const GameObject* object) {
    if (!object) return nullptr;
    return message_text_build([&](MessageWriter& message) {
        message.add_int("type", NETWORK_MESSAGE_RESPAWN);
        message.add_int("id", object->id);
    });
}

char* network_message_text_hit(const GameObject* source, const GameObject* target) {
    if (!source || !target) return nullptr;
    return message_text_build([&](MessageWriter& message) {
        message.add_int("type", NETWORK_MESSAGE_HIT);
        message.add_int("source", source->id);
        message.add_int("target", target->id);
    });
}

char* network_message_text_end_game(const GameObject* winner) {
    if (!winner) return nullptr;
    return message_text_build([&](MessageWriter& message) {
        message.add_int("type", NETWORK_MESSAGE_END_GAME);
        message.add_int("winner", winner->id);
    });
}

void network_send_join_message(ENetHost* host, ENetPeer* peer, GameObject* object, Map* map) {
    if (!host || !peer) return;
    char* text = network_message_text_join(object, map);
    if (!text) return;
    printf("json: %s", text);
    network_send_text(host, peer, text);
}

void network_send_update_message(ENetHost* host, ENetPeer* peer, GameObject* object) {
    if (host && peer) network_send_text(host, peer, network_message_text_update(object));
}

void network_send_kill_message(ENetHost* host, ENetPeer* peer, GameObject* object) {
    if (host && peer) network_send_text(host, peer, network_message_text_kill(object));
}

void network_send_respawn_message(ENetHost* host, ENetPeer* peer, GameObject* object) {
    if (host && peer) network_send_text(host, peer, network_message_text_respawn(object));
}

void network_send_hit_message(ENetHost* host, ENetPeer* peer, GameObject* source,
                              GameObject* target) {
    if (host && peer) network_send_text(host, peer, network_message_text_hit(source, target));
}

void network_send_end_game_message(ENetHost* host, ENetPeer* peer, GameObject* winner) {
    if (host && peer) network_send_text(host, peer, network_message_text_end_game(winner));
}

int network_service_within(ENetHost* host, ENetEvent* event, enet_uint32 started,
                           enet_uint32 wait) {
    const enet_uint32 spent = enet_time_get() - started;
    // Once the time is spent, the network is not read again: a peer that
    // keeps sending cannot keep the loop going.
    if (spent >= wait) return enet_host_check_events(host, event);
    return enet_host_service(host, event, wait - spent);
}

void network_hold_flushes(ENetHost* host) { held_flush_host = host; }

void network_send_message(ENetHost* host, ENetPeer* peer, int size, char* message) {
    if (!message) return;
    if (!host || !peer || size < 0) {
        free(message);
        return;
    }
    ENetPacket* packet = enet_packet_create(message, static_cast<size_t>(size) + 1,
                                            ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_NO_ALLOCATE);
    if (!packet) {
        free(message);
        return;
    }
    packet->freeCallback = network_packet_free_text;
    // Refused (the peer is not connected): nobody else holds the packet, so
    // it goes now, and the text with it.
    if (enet_peer_send(peer, 1, packet) != 0 && packet->referenceCount == 0)
        enet_packet_destroy(packet);
    if (host != held_flush_host) enet_host_flush(host);
}

NetworkMessage* network_message_new(const char* json) {
    if (!json) return nullptr;
    return network_message_decode(json);
}

NetworkMessage* network_message_new_from_packet(const ENetPacket* packet) {
    if (!packet || !packet->data) return nullptr;
    const auto* text = reinterpret_cast<const char*>(packet->data);
    const auto* end = static_cast<const char*>(memchr(text, '\0', packet->dataLength));
    return network_message_decode(
        std::string_view(text, end ? static_cast<size_t>(end - text) : packet->dataLength));
}

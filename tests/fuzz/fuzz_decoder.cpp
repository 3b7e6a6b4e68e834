// libFuzzer target for the decoder: any bytes a peer can send, taken as a
// packet and as the text before their first NUL.
#include "network.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using MessagePointer = std::unique_ptr<NetworkMessage, decltype(&free)>;
using TextPointer = std::unique_ptr<char, decltype(&free)>;

// A decoded message is one of the eight types, its names ended within their
// fields, a chat message its type only.
void check_sound(const NetworkMessage* message) {
    if (!message) return;
    if (message->type < NETWORK_MESSAGE_JOIN || message->type > NETWORK_MESSAGE_END_GAME) abort();
    if (message->type == NETWORK_MESSAGE_JOIN &&
        !memchr(message->join.map, '\0', sizeof message->join.map))
        abort();
    if (message->type == NETWORK_MESSAGE_CHAT && (message->chat.id != 0 || message->chat.message[0]))
        abort();
}

bool finite(const float* values, int count) {
    for (int i = 0; i < count; i++)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The text our senders would write for the message; null for the types they
// do not send and for values "%f" cannot put into JSON.
char* text_of_message(const NetworkMessage* message) {
    GameObject object{};
    GameObject other{};
    switch (message->type) {
    case NETWORK_MESSAGE_JOIN: {
        const float values[] = {message->join.x, message->join.y, message->join.angle,
                                message->join.speed};
        if (!finite(values, 4)) return nullptr;
        object.id = message->join.id;
        object.x = message->join.x;
        object.y = message->join.y;
        object.angle = message->join.angle;
        object.speed = message->join.speed;
        std::string name = message->join.map;
        Map map{};
        map.name = name.data();
        return network_message_text_join(&object, &map);
    }
    case NETWORK_MESSAGE_UPDATE: {
        const float values[] = {message->update.x, message->update.y, message->update.angle,
                                message->update.speed};
        if (!finite(values, 4)) return nullptr;
        object.id = message->update.id;
        object.x = message->update.x;
        object.y = message->update.y;
        object.angle = message->update.angle;
        object.speed = message->update.speed;
        object.health = message->update.health;
        object.move_forward = message->update.move_forward;
        object.move_backward = message->update.move_backward;
        object.strafe_left = message->update.strafe_left;
        object.strafe_right = message->update.strafe_right;
        return network_message_text_update(&object);
    }
    case NETWORK_MESSAGE_KILL:
        object.id = message->kill.id;
        return network_message_text_kill(&object);
    case NETWORK_MESSAGE_RESPAWN:
        object.id = message->respawn.id;
        return network_message_text_respawn(&object);
    case NETWORK_MESSAGE_HIT:
        object.id = message->hit.source;
        other.id = message->hit.target;
        return network_message_text_hit(&object, &other);
    case NETWORK_MESSAGE_END_GAME:
        object.id = message->end.winner;
        return network_message_text_end_game(&object);
    default:
        return nullptr;
    }
}

// Written by a sender and read back, a message settles: read a second time
// it is written as it was the first time. (Health comes in through a float,
// so a large one changes on the first reading.)
void check_round_trip(const NetworkMessage* message) {
    TextPointer first(text_of_message(message), free);
    if (!first) return;
    MessagePointer once(network_message_new(first.get()), free);
    if (!once || once->type != message->type) abort();
    TextPointer second(text_of_message(once.get()), free);
    if (!second) abort();
    MessagePointer twice(network_message_new(second.get()), free);
    if (!twice) abort();
    TextPointer third(text_of_message(twice.get()), free);
    if (!third || strcmp(second.get(), third.get()) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ENetPacket packet{};
    packet.data = const_cast<uint8_t*>(data);
    packet.dataLength = size;
    MessagePointer from_packet(network_message_new_from_packet(&packet), free);
    check_sound(from_packet.get());

    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    MessagePointer from_text(network_message_new(text.c_str()), free);
    if (!from_packet != !from_text) abort();
    if (from_packet && memcmp(from_packet.get(), from_text.get(), sizeof(NetworkMessage)) != 0)
        abort();
    if (from_packet) check_round_trip(from_packet.get());
    return 0;
}

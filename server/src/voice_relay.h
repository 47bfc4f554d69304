#pragma once

#include "live.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The voice relay of the game service: the two members of an open voice channel hand each other
// short chunks of 16-bit mono PCM at 8000 Hz through "voice_exchange", every 0.2 s. Each side's
// chunks wait in a small buffer of its own (the oldest fall out), numbered with ids rising per
// channel so that a client asks only for frames after the last one it holds.
//
// With turn-taking, a side that sends speech while the turn is free (or already its own) takes the
// turn for TURN_MS; audio from the other side while the turn is held is not relayed. Quiet chunks
// (a talker's pause through the noise gate) are relayed but neither take nor keep the turn. A side
// in the free mode (turn_taking false) never takes nor waits for the turn. A repeated request (the
// same "seq" or an older one, as a retry after a lost answer sends) is answered but stores
// nothing twice.
//
// This class reads and checks the request and writes the answer; the relay's state (turns,
// buffers, seqs) lives in `Live` beside the channels, so the two sides may be served by different
// service processes.
class VoiceRelay {
public:
    static constexpr int MAX_CHUNK_BYTES = 4800;                    // 0.3 s at 8000 Hz
    static constexpr int BUFFER_FRAMES = Live::VOICE_BUFFER_FRAMES; // per channel side
    static constexpr int FRAMES_PER_ANSWER = Live::VOICE_FRAMES_PER_ANSWER;
    static constexpr qint64 TURN_MS = Live::VOICE_TURN_MS;
    static constexpr qint64 IDLE_MS = Live::VOICE_IDLE_MS;
    static constexpr double SPEECH_RMS = 0.0049; // a chunk at least this loud takes the turn

    // The answer to one "voice_exchange" of `uid`; on refusal "ok" false, "error" and `*status`.
    static QJsonObject exchange(Live &live, qint64 uid, const QJsonObject &body, int *status);

    // True when the chunk (16-bit little-endian samples) is loud enough to be speech.
    static bool speech(const QByteArray &pcm);
};

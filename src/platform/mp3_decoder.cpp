/*
 * Turns a whole MP3 in memory into 16-bit PCM through mpg123's feed interface. The output format
 * is fixed before the feed opens; then the input goes in with one call, and later calls only drain
 * decoded blocks into the Pcm until the decoder wants more input, is done or fails.
 */
#include "mp3_decoder.h"

#include <mpg123.h>

#include <memory>

namespace Mp3Decoder {

Pcm decode(const QByteArray &mp3)
{
    Pcm pcm;
    if (mp3.isEmpty())
        return pcm;
#if MPG123_API_VERSION < 46
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised)
        return pcm;
#endif
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &err),
                                                                    mpg123_delete);
    if (!handle)
        return pcm;
    mpg123_handle *mh = handle.get();
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Clears mpg123's default formats so that only signed 16-bit output at its supported rates
    // remains; Pcm::seconds counts on two bytes per sample.
    mpg123_format_none(mh);
    const long *rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh) != MPG123_OK)
        return pcm;

    unsigned char out[16384];
    size_t done = 0;
    int rc = mpg123_decode(mh, reinterpret_cast<const unsigned char *>(mp3.constData()),
                           size_t(mp3.size()), out, sizeof out, &done);
    // An empty feed marks the end of input, which lets the decoder drop the final padding.
    for (;;) {
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            pcm.rate = int(rate);
            pcm.channels = channels;
        }
        pcm.samples.append(reinterpret_cast<const char *>(out), qsizetype(done));
        if (rc == MPG123_ERR || rc == MPG123_NEED_MORE || rc == MPG123_DONE)
            break;
        rc = mpg123_decode(mh, nullptr, 0, out, sizeof out, &done);
    }
    // An error discards the samples gathered so far, so a caller gets no partial clip.
    if (rc == MPG123_ERR)
        return Pcm{};
    mpg123_close(mh);
    return pcm;
}

} // namespace Mp3Decoder

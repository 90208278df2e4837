// direct_sound.cpp -- the sound device and its buffers: locking, playing, cursors and mix settings.
#include "platform/audio/direct_sound.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/audio/audio_output.h"
#include "platform/backend.h"

namespace tervalo::platform {
namespace {

// Only uncompressed mono or stereo 8- or 16-bit PCM is accepted, with a block size that matches
// and a rate inside the frequency limits. CreateSoundBuffer and the primary's SetFormat both use
// it.
bool IsPlayableFormat(const WAVEFORMATEX* format) {
  if (format == nullptr || format->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format->nChannels != 1 && format->nChannels != 2) return false;
  if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return false;
  if (format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8) return false;
  return format->nSamplesPerSec >= DSBFREQUENCY_MIN && format->nSamplesPerSec <= DSBFREQUENCY_MAX;
}

}  // namespace

// A secondary buffer's voice reads straight from the shared bytes, with its frame count taken from
// nBlockAlign. A primary buffer has no data, so its voice keeps only the settings.
DirectSoundBuffer::DirectSoundBuffer(DirectSound* device, bool primary, std::shared_ptr<SampleData> data)
    : device_(device), primary_(primary), data_(std::move(data)) {
  if (data_ != nullptr) {
    voice_.data = data_->bytes.data();
    voice_.channels = data_->format.nChannels;
    voice_.bits = data_->format.wBitsPerSample;
    voice_.frames = static_cast<uint32_t>(data_->bytes.size() / data_->format.nBlockAlign);
  }
  UpdateMixSettings();
}

// A frequency of 0 falls back to the data's own rate (0 for the primary). The voice's step
// converts that rate to AUDIO_OUTPUT_RATE.
void DirectSoundBuffer::UpdateMixSettings() {
  GainsFromVolumeAndPan(volume_, pan_, &voice_.gain_left, &voice_.gain_right);
  uint32_t rate = frequency_ != 0 ? frequency_ : (data_ != nullptr ? data_->format.nSamplesPerSec : 0);
  voice_.step = StepFromRates(rate, AUDIO_OUTPUT_RATE);
}

int DirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1, void** region2,
                            uint32_t* size2, uint32_t /*flags*/) {
  // The primary buffer holds no bytes to lock.
  if (primary_ || region1 == nullptr || size1 == nullptr) return DSERR_INVALIDCALL;
  uint32_t total = static_cast<uint32_t>(data_->bytes.size());
  // The offset must fall inside the buffer, and the length must be between 1 and the buffer's
  // size.
  if (offset >= total || bytes > total || bytes == 0) return DSERR_INVALIDPARAM;
  // The first region runs up to the buffer's end, and the rest wraps to its start. For example,
  // with 1000 bytes, offset 900 and 300 bytes give 100 bytes at the end and 200 at the start.
  uint32_t first = std::min(bytes, total - offset);
  // A lock that wraps needs somewhere to return the second region.
  if (first < bytes && (region2 == nullptr || size2 == nullptr)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  // The private copy holds both regions end to end. It is filled from the current bytes, so parts
  // the caller leaves alone publish back unchanged.
  LockedSpan span{offset, first, std::vector<uint8_t>(bytes)};
  std::memcpy(span.copy.data(), data_->bytes.data() + offset, first);
  std::memcpy(span.copy.data() + first, data_->bytes.data(), bytes - first);
  locked_.push_back(std::move(span));  // moving keeps the copy's storage where the caller points
  uint8_t* copy = locked_.back().copy.data();
  *region1 = copy;
  *size1 = first;
  // The second region is the tail of the same copy, or null when nothing wraps.
  if (region2 != nullptr) *region2 = first < bytes ? copy + first : nullptr;
  if (size2 != nullptr) *size2 = bytes - first;
  return DS_OK;
}

// The span is found by its first region, and the second region lies inside the same copy. At most
// the locked sizes are written back, so smaller size1 or size2 values publish less. The span is
// then erased, so a second Unlock of the same region fails.
int DirectSoundBuffer::Unlock(void* region1, uint32_t size1, void* /*region2*/, uint32_t size2) {
  if (primary_) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  auto span = std::find_if(locked_.begin(), locked_.end(),
                           [region1](const LockedSpan& s) { return s.copy.data() == region1; });
  if (span == locked_.end()) return DSERR_INVALIDPARAM;
  // The count of bytes that wrapped past the buffer's end.
  uint32_t wrapped = static_cast<uint32_t>(span->copy.size()) - span->first;
  std::memcpy(data_->bytes.data() + span->offset, span->copy.data(), std::min(size1, span->first));
  std::memcpy(data_->bytes.data(), span->copy.data() + span->first, std::min(size2, wrapped));
  locked_.erase(span);
  return DS_OK;
}

// The cursor is not reset: Play resumes from the current position, and each call sets looping
// anew.
int DirectSoundBuffer::Play(uint32_t /*reserved1*/, uint32_t /*priority*/, uint32_t flags) {
  std::lock_guard<std::mutex> lock(device_->mutex_);
  voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
  voice_.playing = true;
  return DS_OK;
}

// The position stays, so a later Play continues from the same point.
int DirectSoundBuffer::Stop() {
  std::lock_guard<std::mutex> lock(device_->mutex_);
  voice_.playing = false;
  return DS_OK;
}

int DirectSoundBuffer::GetStatus(uint32_t* status) {
  if (status == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  *status = voice_.playing ? (DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0)) : 0;
  return DS_OK;
}

int DirectSoundBuffer::GetCurrentPosition(uint32_t* play_cursor, uint32_t* write_cursor) {
  if (primary_) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  // The position is 16.16 fixed point in frames. The whole frames are turned into bytes; for
  // example, 0x28000 is frame 2, which is byte 8 for stereo 16-bit.
  uint32_t bytes = static_cast<uint32_t>(voice_.position >> 16) * data_->format.nBlockAlign;
  if (play_cursor != nullptr) *play_cursor = bytes;
  // The write cursor reports the same byte as the play cursor.
  if (write_cursor != nullptr) *write_cursor = bytes;
  return DS_OK;
}

int DirectSoundBuffer::SetCurrentPosition(uint32_t offset) {
  if (primary_) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  if (offset >= data_->bytes.size()) return DSERR_INVALIDPARAM;
  // The offset is rounded down to a frame; for example, offset 7 with 4-byte frames gives frame 1,
  // position 0x10000.
  voice_.position = static_cast<uint64_t>(offset / data_->format.nBlockAlign) << 16;
  return DS_OK;
}

int DirectSoundBuffer::SetVolume(int32_t hundredths_of_db) {
  // The range runs from -10000 up to 0.
  if (hundredths_of_db < DSBVOLUME_MIN || hundredths_of_db > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  volume_ = hundredths_of_db;
  UpdateMixSettings();
  return DS_OK;
}

int DirectSoundBuffer::GetVolume(int32_t* volume) {
  if (volume == nullptr) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  *volume = volume_;
  return DS_OK;
}

int DirectSoundBuffer::SetPan(int32_t pan) {
  // The range runs from -10000 (left) to 10000 (right).
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  pan_ = pan;
  UpdateMixSettings();
  return DS_OK;
}

int DirectSoundBuffer::SetFrequency(uint32_t hertz) {
  if (primary_) return DSERR_INVALIDCALL;
  // 0 is let through; it selects the data's own rate in UpdateMixSettings.
  if (hertz != 0 && (hertz < DSBFREQUENCY_MIN || hertz > DSBFREQUENCY_MAX)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  frequency_ = hertz;
  UpdateMixSettings();
  return DS_OK;
}

int DirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
  // Only the primary buffer takes a format, and only one a secondary buffer could also use.
  if (!primary_ || !IsPlayableFormat(format)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex_);
  device_->primary_format_ = *format;  // the output stays at its own rate; the mixer converts
  return DS_OK;
}

// The buffer leaves buffers_ under the lock, so Render no longer collects its voice, and is then
// deleted. There is no reference count, so it always returns 0. Duplicates keep the shared bytes
// alive through their own shared_ptr.
uint32_t DirectSoundBuffer::Release() {
  {
    std::lock_guard<std::mutex> lock(device_->mutex_);
    auto& list = device_->buffers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  delete this;
  return 0;
}

int DirectSound::Initialize(const void* /*device_guid*/) {
  // A second Initialize fails.
  if (initialized_) return DSERR_INVALIDCALL;
  initialized_ = true;
  return DS_OK;
}

// Both arguments are ignored; it succeeds only after Initialize.
int DirectSound::SetCooperativeLevel(void* /*window*/, uint32_t /*level*/) {
  return initialized_ ? DS_OK : DSERR_INVALIDCALL;
}

// A primary buffer must give no size and no format. A secondary one needs a playable format and a
// size from 4 to 0x0FFFFFFF that is a whole number of frames.
int DirectSound::CreateSoundBuffer(const DSBUFFERDESC* desc, DirectSoundBuffer** buffer, void* /*outer*/) {
  if (!initialized_ || desc == nullptr || buffer == nullptr) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  std::shared_ptr<DirectSoundBuffer::SampleData> data;
  bool primary = (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
  if (primary) {
    if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
  } else {
    if (!IsPlayableFormat(desc->lpwfxFormat)) return DSERR_INVALIDPARAM;
    uint32_t align = desc->lpwfxFormat->nBlockAlign;
    // For example, with stereo 16-bit (4-byte frames), 1002 bytes is rejected and 1000 is
    // accepted.
    if (desc->dwBufferBytes < 4 || desc->dwBufferBytes > 0x0FFFFFFF || desc->dwBufferBytes % align != 0) {
      return DSERR_INVALIDPARAM;
    }
    data = std::make_shared<DirectSoundBuffer::SampleData>();
    data->format = *desc->lpwfxFormat;
    // Only the base struct is copied, so cbSize is zeroed.
    data->format.cbSize = 0;
    // Silence of the format: 0x80 for unsigned 8-bit, 0 for signed 16-bit.
    data->bytes.assign(desc->dwBufferBytes, desc->lpwfxFormat->wBitsPerSample == 8 ? 0x80 : 0);
  }
  // The buffer is built outside the lock; only its entry into buffers_ is guarded.
  auto* made = new DirectSoundBuffer(this, primary, std::move(data));
  std::lock_guard<std::mutex> lock(mutex_);
  buffers_.push_back(made);
  *buffer = made;
  return DS_OK;
}

// The duplicate shares data_, starts stopped at position 0, and copies the original's volume, pan
// and frequency under the lock.
int DirectSound::DuplicateSoundBuffer(DirectSoundBuffer* original, DirectSoundBuffer** duplicate) {
  if (!initialized_ || original == nullptr || duplicate == nullptr || original->primary_) {
    return DSERR_INVALIDPARAM;
  }
  auto* made = new DirectSoundBuffer(this, false, original->data_);
  std::lock_guard<std::mutex> lock(mutex_);
  made->volume_ = original->volume_;
  made->pan_ = original->pan_;
  made->frequency_ = original->frequency_;
  made->UpdateMixSettings();
  buffers_.push_back(made);
  *duplicate = made;
  return DS_OK;
}

int DirectSound::GetCaps(DSCAPS* caps) {
  if (caps == nullptr) return DSERR_INVALIDPARAM;
  caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                  DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
  caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  caps->dwTotalHwMemBytes = 0;  // all mixing is in software
  caps->dwFreeHwMemBytes = 0;
  return DS_OK;
}

void DirectSound::Render(int16_t* out, int frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept between calls: the list only allocates when more buffers play than ever before.
  playing_.clear();
  for (DirectSoundBuffer* buffer : buffers_) {
    // The primary buffer has no voice of its own, so it is never mixed.
    if (!buffer->primary_ && buffer->voice_.playing) playing_.push_back(&buffer->voice_);
  }
  RenderVoices(playing_.data(), static_cast<int>(playing_.size()), out, frames);
  const size_t samples = static_cast<size_t>(frames) * AUDIO_OUTPUT_CHANNELS;
  for (AudioGenerator* generator : generators_) {
    // The buffer is zeroed before each generator, so samples a generator leaves unwritten add
    // nothing.
    generated_.assign(samples, 0);
    generator->Generate(generated_.data(), frames);
    // Sums are taken in int and clamped; for example, 30000 + 10000 gives 32767.
    for (size_t i = 0; i < samples; ++i)
      out[i] = static_cast<int16_t>(std::clamp(out[i] + generated_[i], -32768, 32767));
  }
  // The capture follows the generators, so it holds the final output.
  if (capture_tap_) captured_.insert(captured_.end(), out, out + samples);
  rendered_frames_ += frames;
}

void DirectSound::AttachGenerator(AudioGenerator* generator) {
  std::lock_guard<std::mutex> lock(mutex_);
  generators_.push_back(generator);
}

void DirectSound::DetachGenerator(AudioGenerator* generator) {
  std::lock_guard<std::mutex> lock(mutex_);
  generators_.erase(std::remove(generators_.begin(), generators_.end(), generator), generators_.end());
}

void DirectSound::SetCaptureTap(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  capture_tap_ = on;
  if (!on) captured_.clear();
}

int DirectSound::TakeCapturedFrames(int16_t* out, int max_frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only whole frames are taken, and a negative max_frames is treated as 0.
  size_t frames = std::min(captured_.size() / AUDIO_OUTPUT_CHANNELS, static_cast<size_t>(std::max(max_frames, 0)));
  size_t samples = frames * AUDIO_OUTPUT_CHANNELS;
  std::copy(captured_.begin(), captured_.begin() + static_cast<std::ptrdiff_t>(samples), out);
  // Frames that were taken are dropped; the rest wait for the next call.
  captured_.erase(captured_.begin(), captured_.begin() + static_cast<std::ptrdiff_t>(samples));
  return static_cast<int>(frames);
}

namespace {
// Read by Active without the device lock.
std::atomic<DirectSound*> g_active_device{nullptr};
}  // namespace

DirectSound* DirectSound::Active() { return g_active_device.load(); }

// A device made without start_output has no output and counts as caught up.
bool DirectSound::OutputCaughtUp() { return output_ == nullptr || output_->CaughtUp(); }

int64_t DirectSound::RenderedFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rendered_frames_;
}

// The output is stopped first, so no backend calls Render into a deleted device. The global
// pointer is cleared only while it still names this device.
uint32_t DirectSound::Release() {
  output_.reset();  // no more pulls from here on
  DirectSound* self = this;
  g_active_device.compare_exchange_strong(self, nullptr);
  delete this;
  return 0;
}

DirectSound::~DirectSound() {
  // Buffers not yet released are freed with the device.
  for (DirectSoundBuffer* buffer : buffers_) delete buffer;
}

// Without start_output there is no backend and the device does not become Active. If the backend
// fails to open, the device is freed and *device is set to null.
int DirectSoundCreate(DirectSound** device, bool start_output) {
  if (device == nullptr) return DSERR_INVALIDPARAM;
  auto* made = new DirectSound();
  if (start_output) {
    made->output_ = IsHeadless() ? OpenHeadlessAudioOutput(made) : OpenSdlAudioOutput(made);
    if (made->output_ == nullptr) {
      delete made;
      *device = nullptr;
      return DSERR_NODRIVER;
    }
    // The newest device with a running output becomes the Active one.
    g_active_device.store(made);
  }
  *device = made;
  return DS_OK;
}

int DirectSoundEnumerateA(DSENUMCALLBACKA callback, void* context) {
  if (callback == nullptr) return DSERR_INVALIDPARAM;
  const char* description = IsHeadless() ? "Headless output" : "SDL audio output";
  // The callback runs once, with a null guid, and its return value is not used.
  callback(nullptr, description, "", context);
  return DS_OK;
}

}  // namespace tervalo::platform

// com_objects.cpp -- reference counting, pins and the small filters (grabber, memory reader) of the graph layer.
#include <initializer_list>
#include <new>

#include "platform/dshow/dshow.h"

namespace tervalo::platform {

uint32_t ComObject::AddRef() { return static_cast<uint32_t>(++references_); }

uint32_t ComObject::Release() {
  // At zero the object deletes itself. A negative count from extra releases is reported as 0
  // rather than as a wrapped value.
  int32_t left = --references_;
  if (left == 0) delete this;
  return static_cast<uint32_t>(left < 0 ? 0 : left);
}

HRESULT ComObject::QueryInterface(const IID& /*iid*/, void** out) {
  // The base class offers no interfaces and clears the out pointer.
  if (out != nullptr) *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT IPin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT IPin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  *pin = connected;
  if (connected == nullptr) return E_FAIL;
  connected->AddRef();
  return S_OK;
}

HRESULT IPin::Disconnect() {
  if (connected == nullptr) return S_FALSE;
  // Both sides are cleared only when the peer points back at this pin.
  if (connected->connected == this) connected->connected = nullptr;
  connected = nullptr;
  return S_OK;
}

IBaseFilter::~IBaseFilter() {
  // Pins created with nothrow may be null and are skipped. Each pin is detached from its peer
  // before being released.
  for (IPin* pin : {input_pin, output_pin}) {
    if (pin == nullptr) continue;
    pin->Disconnect();
    pin->Release();
  }
}

CBaseVideoRenderer::CBaseVideoRenderer() { input_pin = new (std::nothrow) IPin(this, PINDIR_INPUT); }

ISampleGrabber::ISampleGrabber() {
  input_pin = new (std::nothrow) IPin(this, PINDIR_INPUT);
  output_pin = new (std::nothrow) IPin(this, PINDIR_OUTPUT);
  InitializeCriticalSection(&lock);
}

ISampleGrabber::~ISampleGrabber() {
  // Deliver holds the lock around the callback, so entering it here waits for any delivery in
  // progress.
  EnterCriticalSection(&lock);  // after the streaming thread's last delivery
  LeaveCriticalSection(&lock);
  DeleteCriticalSection(&lock);
}

void ISampleGrabber::Deliver(IMediaSample* sample) {
  EnterCriticalSection(&lock);
  // The callback runs under the lock, so SetCallback cannot swap the callback or its user value
  // mid-call.
  if (callback != nullptr) callback(sample, 0, 0, user);
  LeaveCriticalSection(&lock);
}

HRESULT ISampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  // Only PCM audio is accepted.
  return type->majortype == MEDIATYPE_Audio && type->subtype == MEDIASUBTYPE_PCM ? S_OK : E_INVALIDARG;
}

HRESULT ISampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  // A null format block means no type has been connected yet. The struct copy shares the pbFormat
  // pointer with connected_type.
  if (connected_type.pbFormat == nullptr) return E_FAIL;
  *type = connected_type;
  return S_OK;
}

HRESULT ISampleGrabber::SetCallback(SampleCallback new_callback, void* new_user) {
  EnterCriticalSection(&lock);
  callback = new_callback;
  user = new_user;
  LeaveCriticalSection(&lock);
  return S_OK;
}

IMemoryReader::IMemoryReader(const uint8_t* bytes, int64_t length, const AM_MEDIA_TYPE* /*output_type*/)
    : data(bytes), size(length) {
  output_pin = new (std::nothrow) IPin(this, PINDIR_OUTPUT);
}

// Up to `wanted` filters are copied, each with a new reference. S_FALSE means fewer were returned:
// with 3 items, next at 2 and 2 wanted, one is fetched.
HRESULT IEnumFilters::Next(uint32_t wanted, IBaseFilter** filters, uint32_t* fetched) {
  if (filters == nullptr) return E_POINTER;
  uint32_t got = 0;
  while (got < wanted && next < count) {
    filters[got] = items[next++];
    filters[got]->AddRef();
    ++got;
  }
  if (fetched != nullptr) *fetched = got;
  return got == wanted ? S_OK : S_FALSE;
}

}  // namespace tervalo::platform

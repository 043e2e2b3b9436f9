/*
 * Encodes pixels to a file through WIC, with the output going into an AtomicOutputFile.
 * WicOutputStream opens the file and puts a WIC stream over it; WicBitmapEncoder is initialised
 * with that stream and creates frames together with their options. For a frame the order is
 * initialize, setSize, setPixelFormat, writeSource and commit, and only then does the encoder's
 * own commit finish the image and the file. Encoded bytes travel from WIC through
 * OutputFileComStream to the file, which that stream and the WicOutputStream share.
 */
#include "windows_plugin/imaging/wic/wic_encoder.hpp"

#include <atomic>
#include <string>

#include "windows_plugin/imaging/wic/wic_source.hpp"

namespace pixmill::imaging::wic {

namespace {

// A COM stream that writes an AtomicOutputFile: what WIC's encoders write to. Writes go where the stream
// stands (Seek may move it, Stat tells the size); reading is refused. The file belongs to the
// WicOutputStream, which commits it; the stream only writes while that has not happened.
class OutputFileComStream final : public ::IStream {
  public:
    explicit OutputFileComStream(std::shared_ptr<AtomicOutputFile> file) : _file(std::move(file)) {}

    ::HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // IStream derives from ISequentialStream and IUnknown, so one pointer serves all three
        // identifiers. The reference added here belongs to the caller, who must release it.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) ||
            IsEqualIID(iid, IID_IStream)) {
            *object = static_cast<::IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is taken from the decrement itself. Reading _references again could see
        // another thread's change, or touch the object after its deletion.
        const ULONG left = --_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    ::HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override {
        if (read != nullptr) {
            *read = 0;
        }
        return STG_E_ACCESSDENIED;
    }
    ::HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) override {
        // The count is zeroed before anything can fail, so a caller never reads a stale number
        // after an error.
        if (written != nullptr) {
            *written = 0;
        }
        if (data == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        // Success counts as all of size written; a failure leaves _position alone, so a retry
        // would start at the same offset.
        const HRESULT result = _file->writeAt(_position, static_cast<const std::uint8_t*>(data), size);
        if (failed(result)) {
            return result;
        }
        _position += size;
        if (written != nullptr) {
            *written = size;
        }
        return S_OK;
    }

    ::HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        // The move is signed and relative to base. With _position at 100, STREAM_SEEK_CUR and -30
        // give 70, while -130 gives -30 and is refused with the position unchanged. A target past
        // the end is accepted, as only negative ones are checked.
        std::int64_t base = 0;
        switch (origin) {
            case STREAM_SEEK_SET:
                break;
            case STREAM_SEEK_CUR:
                base = static_cast<std::int64_t>(_position);
                break;
            case STREAM_SEEK_END:
                base = static_cast<std::int64_t>(_file->size());
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        const std::int64_t target = base + move.QuadPart;
        if (target < 0) {
            return STG_E_INVALIDFUNCTION;
        }
        _position = static_cast<std::uint64_t>(target);
        if (position != nullptr) {
            position->QuadPart = _position;
        }
        return S_OK;
    }
    ::HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override {
        if (status == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        *status = STATSTG{};
        status->type = STGTY_STREAM;
        // The size comes from the file, not from _position, which may have been moved back to
        // rewrite earlier bytes.
        status->cbSize.QuadPart = _file->size();
        status->grfMode = STGM_WRITE;
        return S_OK;
    }
    ::HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }  // the output stream commits

    ::HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    ::HRESULT STDMETHODCALLTYPE CopyTo(::IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                       ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    ::HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    ::HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    ::HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    ::HRESULT STDMETHODCALLTYPE Clone(::IStream** clone) override {
        if (clone != nullptr) {
            *clone = nullptr;
        }
        return E_NOTIMPL;
    }

  private:
    // Private, so the object cannot live on the stack or be deleted from outside; its life ends
    // when the last reference is released.
    ~OutputFileComStream() = default;  // through Release

    // Starts at one: the creator already owns a reference and must adopt it without adding
    // another.
    std::atomic<ULONG> _references{1};
    std::shared_ptr<AtomicOutputFile> _file;
    std::uint64_t _position{0};
};

// An option name as the property bag takes it.
std::wstring wideName(std::string_view name) {
    return std::wstring(name.begin(), name.end());  // option names are ASCII ("ImageQuality")
}

}  // namespace

// Opens the file, then builds the two streams over it. The fields are set only once all steps have
// succeeded, so after a failure the object is still uninitialised and may be tried again; after a
// success a second call gives hr::wrongState.
HRESULT WicOutputStream::initializeFromFilename(const std::filesystem::path& path) {
    if (_file) {
        return hr::wrongState;
    }
    auto file = std::make_shared<AtomicOutputFile>();
    if (const HRESULT result = file->open(path); failed(result)) {
        return result;
    }
    ComPtr<IWICStream> stream;
    if (const HRESULT result = _context->factory->CreateStream(&stream); failed(result)) {
        return result;
    }
    ComPtr<::IStream> fileStream;
    // Attach adopts the reference the new object was born with. Adding one here would leave the
    // count at one after the last user let go, and the stream and its share of the file would
    // leak.
    fileStream.Attach(new OutputFileComStream(file));
    if (const HRESULT result = stream->InitializeFromIStream(fileStream.Get()); failed(result)) {
        return result;
    }
    _file = std::move(file);
    _stream = std::move(stream);
    return hr::ok;
}

// Writes straight to the file, bypassing the WIC stream and the position kept by
// OutputFileComStream.
HRESULT WicOutputStream::write(const std::uint8_t* data, std::size_t size) {
    return _file ? _file->write(data, size) : hr::wrongState;
}

HRESULT WicOutputStream::commit() {
    return _file ? _file->commit() : hr::wrongState;
}

// Sets the type tag and the matching union field together, since the bag reads the field that vt
// names. A float 0.9 becomes VT_R4 with fltVal 0.9. The numeric kinds own no memory, so the
// variant needs no clearing.
HRESULT WicEncoderOptions::write(std::string_view name, const PropVariant& value) {
    VARIANT variant;
    VariantInit(&variant);
    if (const auto* number = std::get_if<float>(&value)) {
        variant.vt = VT_R4;
        variant.fltVal = *number;
    } else if (const auto* byte = std::get_if<std::uint8_t>(&value)) {
        variant.vt = VT_UI1;
        variant.bVal = *byte;
    } else if (const auto* word = std::get_if<std::uint16_t>(&value)) {
        variant.vt = VT_UI2;
        variant.uiVal = *word;
    } else if (const auto* longWord = std::get_if<std::uint32_t>(&value)) {
        variant.vt = VT_UI4;
        variant.ulVal = *longWord;
    } else {
        return hr::invalidArgument;
    }
    // A named, non-const string is needed: pstrName is a pointer to writable text, which must be
    // null-terminated and stay alive through the call. A string_view promises no terminator.
    std::wstring optionName = wideName(name);
    PROPBAG2 option{};
    option.pstrName = optionName.data();
    return _bag->Write(1, &option, &variant);
}

HRESULT WicEncoderOptions::read(std::string_view name, PropVariant& value) {
    std::wstring optionName = wideName(name);
    PROPBAG2 option{};
    option.pstrName = optionName.data();
    VARIANT variant;
    VariantInit(&variant);
    ::HRESULT readResult = S_OK;
    if (const HRESULT result = _bag->Read(1, &option, nullptr, &variant, &readResult); failed(result)) {
        return result;
    }
    // The reverse of the mapping in write; a type outside these four gives an empty value and
    // still hr::ok.
    switch (variant.vt) {
        case VT_R4:
            value = variant.fltVal;
            break;
        case VT_UI1:
            value = std::uint8_t{variant.bVal};
            break;
        case VT_UI2:
            value = std::uint16_t{variant.uiVal};
            break;
        case VT_UI4:
            value = std::uint32_t{variant.ulVal};
            break;
        default:
            value = {};
            break;
    }
    // The bag may have returned a type that owns memory, such as a string, which is released here
    // even though its value was not used.
    VariantClear(&variant);
    return hr::ok;
}

// Without options WIC gets a null bag and uses its defaults. Options must be written before this
// call, because the encoder takes them from the bag here.
HRESULT WicBitmapFrameEncode::initialize(IEncoderOptions* options) {
    IPropertyBag2* bag = nullptr;
    if (options != nullptr) {
        // Only our own options class carries a WIC bag, so another implementation of the interface
        // is refused.
        const auto* own = dynamic_cast<const WicEncoderOptions*>(options);
        if (own == nullptr) {
            return hr::invalidArgument;
        }
        bag = own->bag();
    }
    return _frame->Initialize(bag);
}

HRESULT WicBitmapFrameEncode::setSize(std::uint32_t width, std::uint32_t height) {
    return _frame->SetSize(width, height);
}

// format is both input and output: the caller must look at it afterwards and supply pixels in that
// format. If the encoder settles on one the layer has no name for, the result is the error of
// layerPixelFormat.
HRESULT WicBitmapFrameEncode::setPixelFormat(PixelFormat& format) {
    WICPixelFormatGUID guid{};
    if (const HRESULT result = wicPixelFormat(format, guid); failed(result)) {
        return result;
    }
    if (const HRESULT result = _frame->SetPixelFormat(&guid); failed(result)) {
        return result;
    }
    return layerPixelFormat(guid, format);  // the encoder may have chosen another one
}

HRESULT WicBitmapFrameEncode::writeSource(IBitmapSource& source) {
    ComPtr<IWICBitmapSource> input;
    if (const HRESULT result = wicSourceOf(*_context, source, input); failed(result)) {
        return result;
    }
    // The null rectangle means the whole source. WIC pulls the pixels during this call, so errors
    // from decoding or transforms earlier in the chain can surface here.
    return _frame->WriteSource(input.Get(), nullptr);
}

HRESULT WicBitmapFrameEncode::commit() {
    return _frame->Commit();
}

HRESULT WicBitmapEncoder::initialize(std::shared_ptr<IOutputStream> stream) {
    auto own = std::dynamic_pointer_cast<WicOutputStream>(stream);
    // The cast yields null both for a null stream and for one of another class; the second test
    // catches a stream that was never initialised.
    if (!own || own->wicStream() == nullptr) {
        return hr::invalidArgument;
    }
    if (const HRESULT result = _encoder->Initialize(own->wicStream(), WICBitmapEncoderNoCache);
        failed(result)) {
        return result;
    }
    // Stored only after WIC accepted the stream, so a set _stream is what tells commit that
    // initialize succeeded.
    _stream = std::move(own);
    return hr::ok;
}

HRESULT WicBitmapEncoder::createNewFrame(std::shared_ptr<IBitmapFrameEncode>& frame,
                                         std::shared_ptr<IEncoderOptions>& options) {
    ComPtr<IWICBitmapFrameEncode> wicFrame;
    ComPtr<IPropertyBag2> bag;
    if (const HRESULT result = _encoder->CreateNewFrame(&wicFrame, &bag); failed(result)) {
        return result;
    }
    frame = std::make_shared<WicBitmapFrameEncode>(_context, std::move(wicFrame));
    // An encoder may offer no property bag; options is then null, which the frame's initialize
    // accepts.
    options = bag ? std::make_shared<WicEncoderOptions>(_context, std::move(bag)) : nullptr;
    return hr::ok;
}

HRESULT WicBitmapEncoder::commit() {
    if (!_stream) {
        return hr::notInitialized;
    }
    // The encoder goes first because it may still write the end of the image. If it fails, the
    // file is not committed, so an incomplete image does not take the place of an earlier one.
    if (const HRESULT result = _encoder->Commit(); failed(result)) {
        return result;
    }
    return _stream->commit();
}

}  // namespace pixmill::imaging::wic

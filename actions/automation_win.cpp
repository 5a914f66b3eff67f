// COM late binding through IDispatch: every member is looked up by name at
// the moment of the call, as with Word's automation from a script.
#include <windows.h>
// after windows.h, which it needs
#include <oleauto.h>

#include <utility>
#include <vector>

#include "actions/automation.h"
#include "actions/win_text.h"

namespace framecalc {
namespace {

// The automation error's own text: the server's description when it raised
// an exception, else the system's message for the result code.
std::string ErrorText(HRESULT hr, EXCEPINFO* info) {
    std::wstring text;
    if (info != nullptr) {
        // A server may put off filling in the strings; this callback has to run before they are
        // read.
        if (info->pfnDeferredFillIn != nullptr) {
            info->pfnDeferredFillIn(info);
        }
        if (info->bstrDescription != nullptr) {
            text.assign(info->bstrDescription, ::SysStringLen(info->bstrDescription));
        }
        // The server's own code says more than DISP_E_EXCEPTION, so the system message below is
        // looked up for it when there is no description.
        if (info->scode != 0) {
            hr = info->scode;
        }
        ::SysFreeString(info->bstrSource);
        ::SysFreeString(info->bstrDescription);
        ::SysFreeString(info->bstrHelpFile);
    }
    if (text.empty()) {
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores the address of its own buffer in
        // `message`, hence the cast below. LocalFree gives the buffer back and accepts the null
        // left by a failed call.
        wchar_t* message = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
        if (length != 0 && message != nullptr) {
            text.assign(message, length);
            // System messages end in punctuation and a line break: "Access is denied.\r\n" is cut
            // to "Access is denied".
            while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' ||
                                     text.back() == L' ' || text.back() == L'.')) {
                text.pop_back();
            }
        }
        ::LocalFree(message);
    }
    if (text.empty()) {
        // Reached when neither the server nor the system has a text. A result such as "OLE error
        // 80020009" takes 18 characters, so it fits the buffer.
        wchar_t code[32];
        ::swprintf(code, 32, L"OLE error %08X", static_cast<unsigned>(hr));
        text = code;
    }
    return WideToUtf8(text);
}

[[noreturn]] void Fail(HRESULT hr, EXCEPINFO* info = nullptr) {
    throw AutomationError(ErrorText(hr, info));
}

// A VARIANT that clears itself.
struct Variant {
    VARIANT v;
    // VariantClear goes by the type tag, so the tag must be valid even when nothing is ever
    // stored.
    Variant() { ::VariantInit(&v); }
    ~Variant() { ::VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

class ComObject;

void ToVariant(const AutomationValue& value, VARIANT& out);
AutomationValue FromVariant(VARIANT& in);

class ComObject final : public AutomationObject {
  public:
    // Takes over one reference to `dispatch`.
    explicit ComObject(IDispatch* dispatch) : dispatch_(dispatch) {}
    ~ComObject() override { dispatch_->Release(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    IDispatch* Dispatch() const { return dispatch_; }

    void PutProperty(std::string_view name, const AutomationValue& value,
                     std::span<const AutomationValue> args) override {
        Invoke(name, DISPATCH_PROPERTYPUT, args, &value);
    }
    AutomationValue GetProperty(std::string_view name,
                                std::span<const AutomationValue> args) override {
        return Invoke(name, DISPATCH_PROPERTYGET, args, nullptr);
    }
    AutomationValue CallMethod(std::string_view name,
                               std::span<const AutomationValue> args) override {
        return Invoke(name, DISPATCH_METHOD, args, nullptr);
    }

  private:
    // Asks the object anew at each call and caches nothing. An unknown member raises
    // AutomationError before any argument is converted.
    DISPID Id(std::string_view name) const {
        std::wstring wide = Utf8ToWide(name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) {
            Fail(hr);
        }
        return id;
    }

    // Shared path of property writes, property reads and method calls: `flags` tells them apart,
    // and `putValue` is non-null for a write only.
    AutomationValue Invoke(std::string_view name, WORD flags, std::span<const AutomationValue> args,
                           const AutomationValue* putValue) {
        const DISPID id = Id(name);
        // IDispatch takes the arguments last first; a written value comes
        // first of all, as the named argument DISPID_PROPERTYPUT.
        const std::size_t count = args.size() + (putValue != nullptr ? 1 : 0);
        // Variant can be neither copied nor moved, so the vector gets its full size at once and
        // must not grow. If a conversion below throws, the slots already filled are cleared by
        // their destructors.
        std::vector<Variant> variants(count);
        std::size_t slot = 0;
        // Writing value v with indexes a, b gives a count of 3 and the order v, b, a; a method
        // call with a, b gives b, a.
        if (putValue != nullptr) {
            ToVariant(*putValue, variants[slot++].v);
        }
        for (std::size_t i = args.size(); i-- > 0;) {
            ToVariant(args[i], variants[slot++].v);
        }
        std::vector<VARIANT> raw(count);
        for (std::size_t i = 0; i < count; ++i) {
            raw[i] = variants[i].v;  // shallow: `variants` keeps ownership
        }
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{};
        params.rgvarg = raw.data();
        params.cArgs = static_cast<UINT>(count);
        // Named arguments come first in rgvarg, so a count of 1 names slot 0, the written value;
        // the indexes after it stay positional.
        if (putValue != nullptr) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        // A write asks for no result: this stays VT_EMPTY, FromVariant makes an empty value of it
        // and PutProperty drops that.
        Variant result;
        EXCEPINFO info{};
        UINT badArgument = 0;
        const HRESULT hr =
            dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                              putValue != nullptr ? nullptr : &result.v, &info, &badArgument);
        if (FAILED(hr)) {
            // The server fills in `info` only for DISP_E_EXCEPTION; ErrorText then also frees its
            // strings. Other failures are described by the result code alone.
            Fail(hr, hr == DISP_E_EXCEPTION ? &info : nullptr);
        }
        return FromVariant(result.v);
    }

    IDispatch* dispatch_;
};

// `out` must come in initialised and empty, as its former content is overwritten without being
// cleared. Afterwards it owns what it holds, and the caller's Variant releases it.
void ToVariant(const AutomationValue& value, VARIANT& out) {
    if (const auto* b = std::get_if<bool>(&value)) {
        V_VT(&out) = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so the bool cannot be stored as it is.
        V_BOOL(&out) = *b ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
        V_VT(&out) = VT_I4;
        V_I4(&out) = *i;
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        // The length is passed along, so a null character inside the text does not cut it short.
        const std::wstring wide = Utf8ToWide(*s);
        V_VT(&out) = VT_BSTR;
        V_BSTR(&out) = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (V_BSTR(&out) == nullptr) {
            V_VT(&out) = VT_EMPTY;
            Fail(E_OUTOFMEMORY);
        }
    } else if (const auto* o = std::get_if<AutomationRef>(&value); o && *o) {
        // Only a ComObject has an IDispatch to hand over; objects of another Automation are
        // refused.
        const auto* com = dynamic_cast<const ComObject*>(o->get());
        if (com == nullptr) {
            throw AutomationError("The object does not belong to COM");
        }
        V_VT(&out) = VT_DISPATCH;
        V_DISPATCH(&out) = com->Dispatch();
        // Clearing `out` will release one reference, so one is added here; the ComObject keeps its
        // own.
        V_DISPATCH(&out)->AddRef();
    } else {
        // Both the empty value and an empty AutomationRef end here.
        V_VT(&out) = VT_EMPTY;
    }
}

// Converts a result and may take the reference out of `in`, so `in` is not to be read again
// afterwards; its owner can still clear it.
AutomationValue FromVariant(VARIANT& in) {
    switch (V_VT(&in)) {
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_BOOL:
            return V_BOOL(&in) != VARIANT_FALSE;
        case VT_BSTR:
            // A null BSTR counts as an empty string: SysStringLen returns 0 for it.
            return WideToUtf8(std::wstring_view(V_BSTR(&in), ::SysStringLen(V_BSTR(&in))));
        case VT_DISPATCH: {
            IDispatch* dispatch = V_DISPATCH(&in);
            V_VT(&in) = VT_EMPTY;  // the reference moves into the object
            if (dispatch == nullptr) {
                return AutomationRef{};
            }
            return AutomationRef(std::make_shared<ComObject>(dispatch));
        }
        // QueryInterface adds a reference, which the new ComObject takes over. The one held by
        // `in` stays there and is released when `in` is cleared.
        case VT_UNKNOWN: {
            IDispatch* dispatch = nullptr;
            if (V_UNKNOWN(&in) != nullptr &&
                SUCCEEDED(V_UNKNOWN(&in)->QueryInterface(IID_IDispatch,
                                                         reinterpret_cast<void**>(&dispatch)))) {
                return AutomationRef(std::make_shared<ComObject>(dispatch));
            }
            return {};
        }
        default:
            break;
    }
    // Integer first, then text: a VT_I2 of 7 arrives as 7 and a double of 2.6 as 3, because the
    // conversion rounds. A 64-bit 5000000000 overflows VT_I4 and arrives as the string
    // "5000000000". What converts to neither becomes an empty value.
    Variant converted;
    if (SUCCEEDED(::VariantChangeType(&converted.v, &in, 0, VT_I4))) {
        return static_cast<std::int32_t>(V_I4(&converted.v));
    }
    if (SUCCEEDED(::VariantChangeType(&converted.v, &in, 0, VT_BSTR))) {
        return WideToUtf8(
            std::wstring_view(V_BSTR(&converted.v), ::SysStringLen(V_BSTR(&converted.v))));
    }
    return {};
}

class ComAutomation final : public Automation {
  public:
    AutomationRef CreateObject(std::string_view progId) override {
        const std::wstring wide = Utf8ToWide(progId);
        CLSID clsid;
        HRESULT hr = ::CLSIDFromProgID(wide.c_str(), &clsid);
        if (FAILED(hr)) {
            Fail(hr);
        }
        IUnknown* unknown = nullptr;
        // CLSCTX_LOCAL_SERVER admits servers that run as a process of their own, as Word does.
        hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IUnknown, reinterpret_cast<void**>(&unknown));
        if (FAILED(hr)) {
            Fail(hr);
        }
        IDispatch* dispatch = nullptr;
        hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        // A successful query gave `dispatch` its own reference, so this one is dropped on either
        // outcome, before Fail can throw.
        unknown->Release();
        if (FAILED(hr)) {
            Fail(hr);
        }
        return std::make_shared<ComObject>(dispatch);
    }
};

}  // namespace

std::unique_ptr<Automation> MakeSystemAutomation() {
    return std::make_unique<ComAutomation>();
}

ComponentObjectSupport::ComponentObjectSupport() {
    // S_FALSE, for a thread already in such an apartment, counts as success and needs its
    // CoUninitialize as well. On a thread set up with another apartment model the call fails, and
    // the destructor must then not undo that earlier initialisation.
    initialised_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComponentObjectSupport::~ComponentObjectSupport() {
    if (initialised_) {
        ::CoUninitialize();
    }
}

}  // namespace framecalc

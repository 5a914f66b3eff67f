// Stands in for Word's automation server: an in-process COM server that a
// test registers under the program id "Word.Application". It answers the
// members the export uses (Visible, Documents.Add, Selection.TypeText) by
// name through IDispatch, as Word does for a script, and appends every call
// to the file named by FRAMECALC_WORD_STAND_IN_LOG, so that a test reads
// what really arrived.
#include <windows.h>
// after windows.h, which they need
#include <oleauto.h>
#include <unknwn.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "actions/win_text.h"
#include "tests/actions/word_stand_in_win.h"

namespace {

using framecalc::WideToUtf8;
using framecalc::test::kWordStandInFail;
using framecalc::test::kWordStandInLog;
using framecalc::test::kWordStandInRefusal;

// Numbers the applications and documents of the whole process.
std::atomic<int> nextApplication{1};
std::atomic<int> nextDocument{1};

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::string Escaped(std::wstring_view text) {
    std::string out;
    for (const char c : WideToUtf8(text)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void Log(const std::string& line) {
    const std::wstring path = Environment(kWordStandInLog);
    if (path.empty()) {
        return;
    }
    const HANDLE file =
        ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string bytes = line + "\n";
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// IUnknown and the name-only half of IDispatch: no type information, as a
// script's late binding needs none.
class Dispatch : public IDispatch {
  public:
    virtual ~Dispatch() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        HRESULT result = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
        }
        if (count == 0) {
            return S_OK;
        }
        // Word matches member names without regard to case.
        for (DISPID id = 1; id <= static_cast<DISPID>(members_.size()); ++id) {
            if (::_wcsicmp(names[0], members_[static_cast<std::size_t>(id - 1)]) == 0) {
                ids[0] = id;
            }
        }
        if (ids[0] == DISPID_UNKNOWN || count > 1) {
            result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT*) override {
        if (id < 1 || id > static_cast<DISPID>(members_.size())) {
            return DISP_E_MEMBERNOTFOUND;
        }
        const wchar_t* member = members_[static_cast<std::size_t>(id - 1)];
        if (Environment(kWordStandInFail) == member) {
            Log(Prefix() + " refused " + WideToUtf8(member));
            if (exception != nullptr) {
                *exception = EXCEPINFO{};
                exception->scode = E_FAIL;
                exception->bstrSource = ::SysAllocString(L"Word.Application stand-in");
                const std::wstring text = std::wstring(member) + L" " + kWordStandInRefusal;
                exception->bstrDescription = ::SysAllocString(text.c_str());
            }
            return DISP_E_EXCEPTION;
        }
        if (result != nullptr) {
            ::VariantInit(result);
        }
        return Call(id, flags, params, result);
    }

  protected:
    explicit Dispatch(std::initializer_list<const wchar_t*> members) : members_(members) {}
    virtual std::string Prefix() const = 0;
    virtual HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) = 0;

    static void ReturnObject(VARIANT* result, Dispatch* object) {
        if (result == nullptr) {
            object->Release();
            return;
        }
        result->vt = VT_DISPATCH;
        result->pdispVal = object;
    }

  private:
    std::atomic<ULONG> references_{1};
    std::vector<const wchar_t*> members_;
};

struct ApplicationState {
    std::string name;
    std::string document;  // the active one; empty before Documents.Add
    std::atomic<ULONG> parts{1};
};

// The objects an application hands out keep its state alive.
class Part : public Dispatch {
  protected:
    Part(ApplicationState* state, std::initializer_list<const wchar_t*> members)
        : Dispatch(members), state_(state) {
        ++state_->parts;
    }
    ~Part() override {
        if (--state_->parts == 0) {
            delete state_;
        }
    }
    std::string Prefix() const override { return state_->name; }
    ApplicationState* state_;
};

class Document final : public Part {
  public:
    explicit Document(ApplicationState* state) : Part(state, {}) {}

  private:
    HRESULT Call(DISPID, WORD, DISPPARAMS*, VARIANT*) override { return DISP_E_MEMBERNOTFOUND; }
};

class Documents final : public Part {
  public:
    explicit Documents(ApplicationState* state) : Part(state, {L"Add"}) {}

  private:
    HRESULT Call(DISPID, WORD flags, DISPPARAMS*, VARIANT* result) override {
        if ((flags & DISPATCH_METHOD) == 0) {
            return DISP_E_MEMBERNOTFOUND;
        }
        state_->document = "doc" + std::to_string(nextDocument++);
        Log(state_->name + " Documents.Add -> " + state_->document);
        ReturnObject(result, new Document(state_));
        return S_OK;
    }
};

class Selection final : public Part {
  public:
    explicit Selection(ApplicationState* state) : Part(state, {L"TypeText"}) {}

  private:
    HRESULT Call(DISPID, WORD flags, DISPPARAMS* params, VARIANT*) override {
        if ((flags & DISPATCH_METHOD) == 0) {
            return DISP_E_MEMBERNOTFOUND;
        }
        if (params == nullptr || params->cArgs != 1 || params->cNamedArgs != 0) {
            return DISP_E_BADPARAMCOUNT;
        }
        if (params->rgvarg[0].vt != VT_BSTR) {
            return DISP_E_TYPEMISMATCH;
        }
        if (state_->document.empty()) {
            return E_UNEXPECTED;  // Word has no selection without a document
        }
        const BSTR text = params->rgvarg[0].bstrVal;
        Log(state_->name + " Selection.TypeText " + state_->document + " \"" +
            Escaped(std::wstring_view(text, ::SysStringLen(text))) + "\"");
        return S_OK;
    }
};

class Application final : public Dispatch {
  public:
    Application() : Dispatch({L"Visible", L"Documents", L"Selection", L"Quit"}) {
        state_->name = "app" + std::to_string(nextApplication++);
        Log(state_->name + " create");
    }
    ~Application() override {
        Log(state_->name + " release");
        if (--state_->parts == 0) {
            delete state_;
        }
    }

  private:
    std::string Prefix() const override { return state_->name; }

    HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) override {
        switch (id) {
            case 1:  // Visible
                if (flags & DISPATCH_PROPERTYPUT) {
                    if (params == nullptr || params->cArgs != 1 ||
                        params->rgvarg[0].vt != VT_BOOL) {
                        return DISP_E_TYPEMISMATCH;
                    }
                    visible_ = params->rgvarg[0].boolVal != VARIANT_FALSE;
                    Log(state_->name + " put Visible=" + (visible_ ? "true" : "false"));
                    return S_OK;
                }
                if (result != nullptr) {
                    result->vt = VT_BOOL;
                    result->boolVal = visible_ ? VARIANT_TRUE : VARIANT_FALSE;
                }
                return S_OK;
            case 2:
                Log(state_->name + " get Documents");
                ReturnObject(result, new Documents(state_));
                return S_OK;
            case 3:
                Log(state_->name + " get Selection");
                ReturnObject(result, new Selection(state_));
                return S_OK;
            case 4:
                Log(state_->name + " Quit");
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

    ApplicationState* state_ = new ApplicationState;
    bool visible_ = false;
};

class Factory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The one factory lives as long as the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* application = new Application;
        const HRESULT hr = application->QueryInterface(iid, out);
        application->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    CLSID own{};
    ::CLSIDFromString(FRAMECALC_WORD_STAND_IN_CLSID, &own);
    if (clsid != own) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(iid, out);
}

// Never unloaded: the numbering of applications runs for the whole process.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return S_FALSE;
}

// The Windows form's calls into system DLLs that are not KnownDLLs (WinINet, Authenticode
// and its certificates, CNG's hashes, the common controls): never in the program's import table, whose
// DLLs the system would look for in the program's own folder first, but bound on first
// use from the system folder alone (platform/dll_search.h).
//
// Each is declared here under its Win32 name in namespace halvex, so that the module's
// calls inside the namespace (`InternetOpenW(...)`) reach the function of the system
// folder's DLL, with the Win32 declaration's parameter types. Include after the system
// headers that declare the functions.
#pragma once

#include <windows.h>

#include <exception>
#include <utility>

namespace halvex {

// The function `name` of the system DLL `dll` ("wininet.dll"), loaded from the system
// folder only; null when either is missing.
FARPROC SystemDllFunction(const wchar_t* dll, const char* name);

// A call of a system DLL's function, bound at its first call. Every Windows the program
// supports has these functions: one that could not be bound ends the program, as a
// missing import would keep it from starting.
template <typename Binding, typename Pointer>
struct LateBoundFunction {
    template <typename... Arguments>
    auto operator()(Arguments&&... arguments) const {
        static const Pointer function =
            reinterpret_cast<Pointer>(reinterpret_cast<void*>(SystemDllFunction(Binding::kDll, Binding::kName)));
        if (function == nullptr) std::terminate();
        return function(std::forward<Arguments>(arguments)...);
    }
};

#define HALVEX_SYSTEM_DLL_FUNCTION(dll, function)                       \
    struct function##Binding {                                          \
        static constexpr const wchar_t* kDll = dll;                     \
        static constexpr const char* kName = #function;                 \
    };                                                                  \
    inline constexpr LateBoundFunction<function##Binding, decltype(&::function)> function {}

#ifdef _WININET_
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", HttpOpenRequestW);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", HttpQueryInfoW);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", HttpSendRequestW);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", InternetCloseHandle);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", InternetCombineUrlW);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", InternetConnectW);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", InternetCrackUrlW);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", InternetOpenW);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", InternetQueryDataAvailable);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", InternetQueryOptionW);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", InternetReadFile);
HALVEX_SYSTEM_DLL_FUNCTION(L"wininet.dll", InternetSetOptionW);
#endif
#ifdef WINTRUST_H
HALVEX_SYSTEM_DLL_FUNCTION(L"wintrust.dll", WinVerifyTrust);
HALVEX_SYSTEM_DLL_FUNCTION(L"wintrust.dll", WTHelperProvDataFromStateData);
HALVEX_SYSTEM_DLL_FUNCTION(L"wintrust.dll", WTHelperGetProvSignerFromChain);
#endif
#ifdef __WINCRYPT_H__
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CertFreeCertificateChain);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CertFreeCertificateContext);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CertGetCertificateChain);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CertGetEnhancedKeyUsage);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CertVerifyCertificateChainPolicy);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CryptDecodeObject);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CryptHashCertificate2);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CryptMsgClose);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CryptMsgGetParam);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CryptMsgOpenToDecode);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CryptMsgUpdate);
HALVEX_SYSTEM_DLL_FUNCTION(L"crypt32.dll", CryptVerifyDetachedMessageSignature);
#endif
#ifdef __BCRYPT_H__
HALVEX_SYSTEM_DLL_FUNCTION(L"bcrypt.dll", BCryptCloseAlgorithmProvider);
HALVEX_SYSTEM_DLL_FUNCTION(L"bcrypt.dll", BCryptCreateHash);
HALVEX_SYSTEM_DLL_FUNCTION(L"bcrypt.dll", BCryptDestroyHash);
HALVEX_SYSTEM_DLL_FUNCTION(L"bcrypt.dll", BCryptFinishHash);
HALVEX_SYSTEM_DLL_FUNCTION(L"bcrypt.dll", BCryptHashData);
HALVEX_SYSTEM_DLL_FUNCTION(L"bcrypt.dll", BCryptOpenAlgorithmProvider);
#endif
#ifdef _INC_COMMCTRL
HALVEX_SYSTEM_DLL_FUNCTION(L"comctl32.dll", InitCommonControlsEx);
#endif

#undef HALVEX_SYSTEM_DLL_FUNCTION

}  // namespace halvex

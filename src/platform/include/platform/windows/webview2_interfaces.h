#pragma once
// Our own declarations of the WebView2 COM interfaces the window uses, written from the published
// WebView2.idl of SDK release 1.0.1343.22 (Microsoft.Web.WebView2 NuGet package). Every interface
// below is frozen in that release: COM interfaces never change once published, later releases
// only add new interfaces (ICoreWebView2_12, ICoreWebView2Settings4...). Microsoft's own header
// comes with the SDK package, which this build cannot fetch.
//
// A wrong slot is a crash on a real machine, so each method list lives in one macro that both
// declares the pure virtual methods in order and numbers their slots; the static_asserts at the
// end hold the slot numbers and the interface ids as read from the IDL. The numbers are facts of
// the published IDL, nothing here is generated from Microsoft's code.
//
// The client DLL's entry point (last in this file) is not part of the IDL; see its comment.

#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstddef>
#include <string_view>

namespace qv::webview2 {

// --- interface ids --------------------------------------------------------------------------

// An interface id as text, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", read at compile time.
constexpr unsigned hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  throw "not a hexadecimal digit";
}

constexpr unsigned long hex_number(std::string_view text, std::size_t at, std::size_t digits) {
  unsigned long value = 0;
  for (std::size_t i = 0; i < digits; ++i) value = value * 16 + hex_digit(text[at + i]);
  return value;
}

constexpr GUID guid_from_text(std::string_view text) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
      text[23] != '-') {
    throw "an interface id is written xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  }
  GUID id{};
  id.Data1 = hex_number(text, 0, 8);
  id.Data2 = static_cast<unsigned short>(hex_number(text, 9, 4));
  id.Data3 = static_cast<unsigned short>(hex_number(text, 14, 4));
  constexpr std::size_t kTail[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (std::size_t i = 0; i < 8; ++i) {
    id.Data4[i] = static_cast<unsigned char>(hex_number(text, kTail[i], 2));
  }
  return id;
}

constexpr bool same_guid(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

// The id of interface I; specialised for every interface below.
template <class I>
inline constexpr GUID kInterfaceId{};

template <>
inline constexpr GUID kInterfaceId<IUnknown> = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// --- enums and forward declarations ---------------------------------------------------------

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

enum COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND : int {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND = 0,
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX = 1,
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO = 2,
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR = 3,
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU = 4,
};

enum COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND : int {
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE = 0,
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE = 1,
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT = 2,
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_AUDIO = 3,
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_VIDEO = 4,
};

// Enums only named by methods the window never calls: their values do not matter, their size
// does (every WebView2 enum is a 32-bit v1_enum).
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : int;
enum COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT : int;

// Interfaces the declared methods name but the window never calls: only pointers to them pass
// through, so they stay incomplete.
struct ICoreWebView2Deferral;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
struct ICoreWebView2DOMContentLoadedEventHandler;
struct ICoreWebView2CookieManager;
struct ICoreWebView2TrySuspendCompletedHandler;
struct ICoreWebView2FrameCreatedEventHandler;
struct ICoreWebView2DownloadStartingEventHandler;
struct ICoreWebView2ClientCertificateRequestedEventHandler;
struct ICoreWebView2PrintSettings;
struct ICoreWebView2PrintToPdfCompletedHandler;
struct ICoreWebView2IsMutedChangedEventHandler;
struct ICoreWebView2IsDocumentPlayingAudioChangedEventHandler;
struct ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler;
struct ICoreWebView2BasicAuthenticationRequestedEventHandler;
struct ICoreWebView2CustomItemSelectedEventHandler;

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2ContextMenuItemCollection;
struct ICoreWebView2ContextMenuRequestedEventHandler;

// --- how an interface is declared -----------------------------------------------------------

// Slot numbers: IUnknown takes 0..2 (QueryInterface, AddRef, Release); an interface's own methods
// follow its base's, in IDL order.
struct IUnknownSlots {
  enum : std::size_t { count = 3 };
};

#define QV_WEBVIEW2_DECLARE_METHOD(name, params) virtual HRESULT STDMETHODCALLTYPE name params = 0;
#define QV_WEBVIEW2_NUMBER_SLOT(name, params) name,
// Declares `iface` deriving from `base` with the methods of `methods`, and `iface##Slots` with
// one enumerator per method holding its slot number, and `count`, the slots of the whole table.
#define QV_WEBVIEW2_INTERFACE(iface, base, methods)   \
  struct iface : base {                               \
    methods(QV_WEBVIEW2_DECLARE_METHOD)               \
  };                                                  \
  struct iface##Slots {                               \
    enum : std::size_t {                              \
      before_first_ = base##Slots::count - 1,         \
      methods(QV_WEBVIEW2_NUMBER_SLOT) after_last_    \
    };                                                \
    static constexpr std::size_t count = after_last_; \
  };

// --- ICoreWebView2Environment ---------------------------------------------------------------

#define QV_ENVIRONMENT_METHODS(M)                                                              \
  M(CreateCoreWebView2Controller,                                                              \
    (HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler * handler))  \
  M(CreateWebResourceResponse, (IStream * content, int statusCode, LPCWSTR reasonPhrase,       \
                                LPCWSTR headers, ICoreWebView2WebResourceResponse** response)) \
  M(get_BrowserVersionString, (LPWSTR * versionInfo))                                          \
  M(add_NewBrowserVersionAvailable,                                                            \
    (ICoreWebView2NewBrowserVersionAvailableEventHandler * eventHandler,                       \
     EventRegistrationToken * token))                                                          \
  M(remove_NewBrowserVersionAvailable, (EventRegistrationToken token))
QV_WEBVIEW2_INTERFACE(ICoreWebView2Environment, IUnknown, QV_ENVIRONMENT_METHODS)

// --- ICoreWebView2Controller ----------------------------------------------------------------

#define QV_CONTROLLER_METHODS(M)                                                                  \
  M(get_IsVisible, (BOOL * isVisible))                                                            \
  M(put_IsVisible, (BOOL isVisible))                                                              \
  M(get_Bounds, (RECT * bounds))                                                                  \
  M(put_Bounds, (RECT bounds))                                                                    \
  M(get_ZoomFactor, (double* zoomFactor))                                                         \
  M(put_ZoomFactor, (double zoomFactor))                                                          \
  M(add_ZoomFactorChanged,                                                                        \
    (ICoreWebView2ZoomFactorChangedEventHandler * eventHandler, EventRegistrationToken * token))  \
  M(remove_ZoomFactorChanged, (EventRegistrationToken token))                                     \
  M(SetBoundsAndZoomFactor, (RECT bounds, double zoomFactor))                                     \
  M(MoveFocus, (COREWEBVIEW2_MOVE_FOCUS_REASON reason))                                           \
  M(add_MoveFocusRequested,                                                                       \
    (ICoreWebView2MoveFocusRequestedEventHandler * eventHandler, EventRegistrationToken * token)) \
  M(remove_MoveFocusRequested, (EventRegistrationToken token))                                    \
  M(add_GotFocus,                                                                                 \
    (ICoreWebView2FocusChangedEventHandler * eventHandler, EventRegistrationToken * token))       \
  M(remove_GotFocus, (EventRegistrationToken token))                                              \
  M(add_LostFocus,                                                                                \
    (ICoreWebView2FocusChangedEventHandler * eventHandler, EventRegistrationToken * token))       \
  M(remove_LostFocus, (EventRegistrationToken token))                                             \
  M(add_AcceleratorKeyPressed, (ICoreWebView2AcceleratorKeyPressedEventHandler * eventHandler,    \
                                EventRegistrationToken * token))                                  \
  M(remove_AcceleratorKeyPressed, (EventRegistrationToken token))                                 \
  M(get_ParentWindow, (HWND * parentWindow))                                                      \
  M(put_ParentWindow, (HWND parentWindow))                                                        \
  M(NotifyParentWindowPositionChanged, ())                                                        \
  M(Close, ())                                                                                    \
  M(get_CoreWebView2, (ICoreWebView2 * *coreWebView2))
QV_WEBVIEW2_INTERFACE(ICoreWebView2Controller, IUnknown, QV_CONTROLLER_METHODS)

// --- ICoreWebView2 --------------------------------------------------------------------------

#define QV_WEBVIEW_EVENT(M, event, handler)                                \
  M(add_##event, (handler * eventHandler, EventRegistrationToken * token)) \
  M(remove_##event, (EventRegistrationToken token))

#define QV_WEBVIEW_METHODS(M)                                                                      \
  M(get_Settings, (ICoreWebView2Settings * *settings))                                             \
  M(get_Source, (LPWSTR * uri))                                                                    \
  M(Navigate, (LPCWSTR uri))                                                                       \
  M(NavigateToString, (LPCWSTR htmlContent))                                                       \
  QV_WEBVIEW_EVENT(M, NavigationStarting, ICoreWebView2NavigationStartingEventHandler)             \
  QV_WEBVIEW_EVENT(M, ContentLoading, ICoreWebView2ContentLoadingEventHandler)                     \
  QV_WEBVIEW_EVENT(M, SourceChanged, ICoreWebView2SourceChangedEventHandler)                       \
  QV_WEBVIEW_EVENT(M, HistoryChanged, ICoreWebView2HistoryChangedEventHandler)                     \
  QV_WEBVIEW_EVENT(M, NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)           \
  QV_WEBVIEW_EVENT(M, FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)        \
  QV_WEBVIEW_EVENT(M, FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)      \
  QV_WEBVIEW_EVENT(M, ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)           \
  QV_WEBVIEW_EVENT(M, PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)           \
  QV_WEBVIEW_EVENT(M, ProcessFailed, ICoreWebView2ProcessFailedEventHandler)                       \
  M(AddScriptToExecuteOnDocumentCreated,                                                           \
    (LPCWSTR javaScript,                                                                           \
     ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler * handler))                  \
  M(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR id))                                          \
  M(ExecuteScript, (LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler * handler))     \
  M(CapturePreview,                                                                                \
    (int imageFormat, IStream* imageStream, ICoreWebView2CapturePreviewCompletedHandler* handler)) \
  M(Reload, ())                                                                                    \
  M(PostWebMessageAsJson, (LPCWSTR webMessageAsJson))                                              \
  M(PostWebMessageAsString, (LPCWSTR webMessageAsString))                                          \
  QV_WEBVIEW_EVENT(M, WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)             \
  M(CallDevToolsProtocolMethod,                                                                    \
    (LPCWSTR methodName, LPCWSTR parametersAsJson,                                                 \
     ICoreWebView2CallDevToolsProtocolMethodCompletedHandler * handler))                           \
  M(get_BrowserProcessId, (UINT32 * value))                                                        \
  M(get_CanGoBack, (BOOL * canGoBack))                                                             \
  M(get_CanGoForward, (BOOL * canGoForward))                                                       \
  M(GoBack, ())                                                                                    \
  M(GoForward, ())                                                                                 \
  M(GetDevToolsProtocolEventReceiver,                                                              \
    (LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver * *receiver))                   \
  M(Stop, ())                                                                                      \
  QV_WEBVIEW_EVENT(M, NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)             \
  QV_WEBVIEW_EVENT(M, DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)         \
  M(get_DocumentTitle, (LPWSTR * title))                                                           \
  M(AddHostObjectToScript, (LPCWSTR name, VARIANT * object))                                       \
  M(RemoveHostObjectFromScript, (LPCWSTR name))                                                    \
  M(OpenDevToolsWindow, ())                                                                        \
  QV_WEBVIEW_EVENT(M, ContainsFullScreenElementChanged,                                            \
                   ICoreWebView2ContainsFullScreenElementChangedEventHandler)                      \
  M(get_ContainsFullScreenElement, (BOOL * containsFullScreenElement))                             \
  QV_WEBVIEW_EVENT(M, WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)         \
  M(AddWebResourceRequestedFilter,                                                                 \
    (LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const resourceContext))                  \
  M(RemoveWebResourceRequestedFilter,                                                              \
    (LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const resourceContext))                  \
  QV_WEBVIEW_EVENT(M, WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
QV_WEBVIEW2_INTERFACE(ICoreWebView2, IUnknown, QV_WEBVIEW_METHODS)

// --- ICoreWebView2_2 .. ICoreWebView2_11 ----------------------------------------------------

// Each extends the one before; the window calls only ICoreWebView2_11's ContextMenuRequested,
// whose slots come after all of theirs.
#define QV_WEBVIEW_2_METHODS(M)                                                    \
  QV_WEBVIEW_EVENT(M, WebResourceResponseReceived,                                 \
                   ICoreWebView2WebResourceResponseReceivedEventHandler)           \
  M(NavigateWithWebResourceRequest, (ICoreWebView2WebResourceRequest * request))   \
  QV_WEBVIEW_EVENT(M, DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler) \
  M(get_CookieManager, (ICoreWebView2CookieManager * *cookieManager))              \
  M(get_Environment, (ICoreWebView2Environment * *environment))
QV_WEBVIEW2_INTERFACE(ICoreWebView2_2, ICoreWebView2, QV_WEBVIEW_2_METHODS)

#define QV_WEBVIEW_3_METHODS(M)                                                                \
  M(TrySuspend, (ICoreWebView2TrySuspendCompletedHandler * handler))                           \
  M(Resume, ())                                                                                \
  M(get_IsSuspended, (BOOL * isSuspended))                                                     \
  M(SetVirtualHostNameToFolderMapping,                                                         \
    (LPCWSTR hostName, LPCWSTR folderPath, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind)) \
  M(ClearVirtualHostNameToFolderMapping, (LPCWSTR hostName))
QV_WEBVIEW2_INTERFACE(ICoreWebView2_3, ICoreWebView2_2, QV_WEBVIEW_3_METHODS)

#define QV_WEBVIEW_4_METHODS(M)                                            \
  QV_WEBVIEW_EVENT(M, FrameCreated, ICoreWebView2FrameCreatedEventHandler) \
  QV_WEBVIEW_EVENT(M, DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
QV_WEBVIEW2_INTERFACE(ICoreWebView2_4, ICoreWebView2_3, QV_WEBVIEW_4_METHODS)

#define QV_WEBVIEW_5_METHODS(M)                   \
  QV_WEBVIEW_EVENT(M, ClientCertificateRequested, \
                   ICoreWebView2ClientCertificateRequestedEventHandler)
QV_WEBVIEW2_INTERFACE(ICoreWebView2_5, ICoreWebView2_4, QV_WEBVIEW_5_METHODS)

#define QV_WEBVIEW_6_METHODS(M) M(OpenTaskManagerWindow, ())
QV_WEBVIEW2_INTERFACE(ICoreWebView2_6, ICoreWebView2_5, QV_WEBVIEW_6_METHODS)

#define QV_WEBVIEW_7_METHODS(M)                                                      \
  M(PrintToPdf, (LPCWSTR resultFilePath, ICoreWebView2PrintSettings * printSettings, \
                 ICoreWebView2PrintToPdfCompletedHandler * handler))
QV_WEBVIEW2_INTERFACE(ICoreWebView2_7, ICoreWebView2_6, QV_WEBVIEW_7_METHODS)

#define QV_WEBVIEW_8_METHODS(M)                                                \
  QV_WEBVIEW_EVENT(M, IsMutedChanged, ICoreWebView2IsMutedChangedEventHandler) \
  M(get_IsMuted, (BOOL * value))                                               \
  M(put_IsMuted, (BOOL value))                                                 \
  QV_WEBVIEW_EVENT(M, IsDocumentPlayingAudioChanged,                           \
                   ICoreWebView2IsDocumentPlayingAudioChangedEventHandler)     \
  M(get_IsDocumentPlayingAudio, (BOOL * value))
QV_WEBVIEW2_INTERFACE(ICoreWebView2_8, ICoreWebView2_7, QV_WEBVIEW_8_METHODS)

#define QV_WEBVIEW_9_METHODS(M)                                                 \
  QV_WEBVIEW_EVENT(M, IsDefaultDownloadDialogOpenChanged,                       \
                   ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler) \
  M(get_IsDefaultDownloadDialogOpen, (BOOL * value))                            \
  M(OpenDefaultDownloadDialog, ())                                              \
  M(CloseDefaultDownloadDialog, ())                                             \
  M(get_DefaultDownloadDialogCornerAlignment,                                   \
    (COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT * value))            \
  M(put_DefaultDownloadDialogCornerAlignment,                                   \
    (COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT value))              \
  M(get_DefaultDownloadDialogMargin, (POINT * value))                           \
  M(put_DefaultDownloadDialogMargin, (POINT value))
QV_WEBVIEW2_INTERFACE(ICoreWebView2_9, ICoreWebView2_8, QV_WEBVIEW_9_METHODS)

#define QV_WEBVIEW_10_METHODS(M)                    \
  QV_WEBVIEW_EVENT(M, BasicAuthenticationRequested, \
                   ICoreWebView2BasicAuthenticationRequestedEventHandler)
QV_WEBVIEW2_INTERFACE(ICoreWebView2_10, ICoreWebView2_9, QV_WEBVIEW_10_METHODS)

#define QV_WEBVIEW_11_METHODS(M)                                         \
  M(CallDevToolsProtocolMethodForSession,                                \
    (LPCWSTR sessionId, LPCWSTR methodName, LPCWSTR parametersAsJson,    \
     ICoreWebView2CallDevToolsProtocolMethodCompletedHandler * handler)) \
  QV_WEBVIEW_EVENT(M, ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler)
QV_WEBVIEW2_INTERFACE(ICoreWebView2_11, ICoreWebView2_10, QV_WEBVIEW_11_METHODS)

// --- ICoreWebView2Settings, 2 and 3 ---------------------------------------------------------

#define QV_SETTING(M, name)     \
  M(get_##name, (BOOL * value)) \
  M(put_##name, (BOOL value))

#define QV_SETTINGS_METHODS(M)                  \
  QV_SETTING(M, IsScriptEnabled)                \
  QV_SETTING(M, IsWebMessageEnabled)            \
  QV_SETTING(M, AreDefaultScriptDialogsEnabled) \
  QV_SETTING(M, IsStatusBarEnabled)             \
  QV_SETTING(M, AreDevToolsEnabled)             \
  QV_SETTING(M, AreDefaultContextMenusEnabled)  \
  QV_SETTING(M, AreHostObjectsAllowed)          \
  QV_SETTING(M, IsZoomControlEnabled)           \
  QV_SETTING(M, IsBuiltInErrorPageEnabled)
QV_WEBVIEW2_INTERFACE(ICoreWebView2Settings, IUnknown, QV_SETTINGS_METHODS)

#define QV_SETTINGS2_METHODS(M)          \
  M(get_UserAgent, (LPWSTR * userAgent)) \
  M(put_UserAgent, (LPCWSTR userAgent))
QV_WEBVIEW2_INTERFACE(ICoreWebView2Settings2, ICoreWebView2Settings, QV_SETTINGS2_METHODS)

#define QV_SETTINGS3_METHODS(M) QV_SETTING(M, AreBrowserAcceleratorKeysEnabled)
QV_WEBVIEW2_INTERFACE(ICoreWebView2Settings3, ICoreWebView2Settings2, QV_SETTINGS3_METHODS)

// --- web resources --------------------------------------------------------------------------

#define QV_REQUEST_METHODS(M)          \
  M(get_Uri, (LPWSTR * uri))           \
  M(put_Uri, (LPCWSTR uri))            \
  M(get_Method, (LPWSTR * method))     \
  M(put_Method, (LPCWSTR method))      \
  M(get_Content, (IStream * *content)) \
  M(put_Content, (IStream * content))  \
  M(get_Headers, (ICoreWebView2HttpRequestHeaders * *headers))
QV_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequest, IUnknown, QV_REQUEST_METHODS)

#define QV_RESPONSE_METHODS(M)                                  \
  M(get_Content, (IStream * *content))                          \
  M(put_Content, (IStream * content))                           \
  M(get_Headers, (ICoreWebView2HttpResponseHeaders * *headers)) \
  M(get_StatusCode, (int* statusCode))                          \
  M(put_StatusCode, (int statusCode))                           \
  M(get_ReasonPhrase, (LPWSTR * reasonPhrase))                  \
  M(put_ReasonPhrase, (LPCWSTR reasonPhrase))
QV_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceResponse, IUnknown, QV_RESPONSE_METHODS)

#define QV_RESOURCE_ARGS_METHODS(M)                               \
  M(get_Request, (ICoreWebView2WebResourceRequest * *request))    \
  M(get_Response, (ICoreWebView2WebResourceResponse * *response)) \
  M(put_Response, (ICoreWebView2WebResourceResponse * response))  \
  M(GetDeferral, (ICoreWebView2Deferral * *deferral))             \
  M(get_ResourceContext, (COREWEBVIEW2_WEB_RESOURCE_CONTEXT * context))
QV_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs, IUnknown,
                      QV_RESOURCE_ARGS_METHODS)

// --- navigation and new windows -------------------------------------------------------------

#define QV_NAVIGATION_ARGS_METHODS(M)                                        \
  M(get_Uri, (LPWSTR * uri))                                                 \
  M(get_IsUserInitiated, (BOOL * isUserInitiated))                           \
  M(get_IsRedirected, (BOOL * isRedirected))                                 \
  M(get_RequestHeaders, (ICoreWebView2HttpRequestHeaders * *requestHeaders)) \
  M(get_Cancel, (BOOL * cancel))                                             \
  M(put_Cancel, (BOOL cancel))                                               \
  M(get_NavigationId, (UINT64 * navigationId))
QV_WEBVIEW2_INTERFACE(ICoreWebView2NavigationStartingEventArgs, IUnknown,
                      QV_NAVIGATION_ARGS_METHODS)

// The setter of NewWindow and of Handled come before their getters in the IDL.
#define QV_NEW_WINDOW_ARGS_METHODS(M)                 \
  M(get_Uri, (LPWSTR * uri))                          \
  M(put_NewWindow, (ICoreWebView2 * newWindow))       \
  M(get_NewWindow, (ICoreWebView2 * *newWindow))      \
  M(put_Handled, (BOOL handled))                      \
  M(get_Handled, (BOOL * handled))                    \
  M(get_IsUserInitiated, (BOOL * isUserInitiated))    \
  M(GetDeferral, (ICoreWebView2Deferral * *deferral)) \
  M(get_WindowFeatures, (ICoreWebView2WindowFeatures * *value))
QV_WEBVIEW2_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs, IUnknown,
                      QV_NEW_WINDOW_ARGS_METHODS)

// --- web messages ---------------------------------------------------------------------------

#define QV_MESSAGE_ARGS_METHODS(M)                     \
  M(get_Source, (LPWSTR * source))                     \
  M(get_WebMessageAsJson, (LPWSTR * webMessageAsJson)) \
  M(TryGetWebMessageAsString, (LPWSTR * webMessageAsString))
QV_WEBVIEW2_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs, IUnknown, QV_MESSAGE_ARGS_METHODS)

// --- context menus --------------------------------------------------------------------------

// The IDL's Icon is an IStream; Children names the collection, declared next.
#define QV_CONTEXT_MENU_ITEM_METHODS(M)                              \
  M(get_Name, (LPWSTR * value))                                      \
  M(get_Label, (LPWSTR * value))                                     \
  M(get_CommandId, (INT32 * value))                                  \
  M(get_ShortcutKeyDescription, (LPWSTR * value))                    \
  M(get_Icon, (IStream * *value))                                    \
  M(get_Kind, (COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND * value))         \
  M(put_IsEnabled, (BOOL value))                                     \
  M(get_IsEnabled, (BOOL * value))                                   \
  M(put_IsChecked, (BOOL value))                                     \
  M(get_IsChecked, (BOOL * value))                                   \
  M(get_Children, (ICoreWebView2ContextMenuItemCollection * *value)) \
  QV_WEBVIEW_EVENT(M, CustomItemSelected, ICoreWebView2CustomItemSelectedEventHandler)
QV_WEBVIEW2_INTERFACE(ICoreWebView2ContextMenuItem, IUnknown, QV_CONTEXT_MENU_ITEM_METHODS)

#define QV_CONTEXT_MENU_ITEMS_METHODS(M)                                    \
  M(get_Count, (UINT32 * value))                                            \
  M(GetValueAtIndex, (UINT32 index, ICoreWebView2ContextMenuItem * *value)) \
  M(RemoveValueAtIndex, (UINT32 index))                                     \
  M(InsertValueAtIndex, (UINT32 index, ICoreWebView2ContextMenuItem * value))
QV_WEBVIEW2_INTERFACE(ICoreWebView2ContextMenuItemCollection, IUnknown,
                      QV_CONTEXT_MENU_ITEMS_METHODS)

#define QV_CONTEXT_MENU_TARGET_METHODS(M)                      \
  M(get_Kind, (COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND * value)) \
  M(get_IsEditable, (BOOL * value))                            \
  M(get_IsRequestedForMainFrame, (BOOL * value))               \
  M(get_PageUri, (LPWSTR * value))                             \
  M(get_FrameUri, (LPWSTR * value))                            \
  M(get_HasLinkUri, (BOOL * value))                            \
  M(get_LinkUri, (LPWSTR * value))                             \
  M(get_HasLinkText, (BOOL * value))                           \
  M(get_LinkText, (LPWSTR * value))                            \
  M(get_HasSourceUri, (BOOL * value))                          \
  M(get_SourceUri, (LPWSTR * value))                           \
  M(get_HasSelection, (BOOL * value))                          \
  M(get_SelectionText, (LPWSTR * value))
QV_WEBVIEW2_INTERFACE(ICoreWebView2ContextMenuTarget, IUnknown, QV_CONTEXT_MENU_TARGET_METHODS)

// The setters of SelectedCommandId and Handled come before their getters in the IDL.
#define QV_CONTEXT_MENU_ARGS_METHODS(M)                               \
  M(get_MenuItems, (ICoreWebView2ContextMenuItemCollection * *value)) \
  M(get_ContextMenuTarget, (ICoreWebView2ContextMenuTarget * *value)) \
  M(get_Location, (POINT * value))                                    \
  M(put_SelectedCommandId, (INT32 value))                             \
  M(get_SelectedCommandId, (INT32 * value))                           \
  M(put_Handled, (BOOL value))                                        \
  M(get_Handled, (BOOL * value))                                      \
  M(GetDeferral, (ICoreWebView2Deferral * *deferral))
QV_WEBVIEW2_INTERFACE(ICoreWebView2ContextMenuRequestedEventArgs, IUnknown,
                      QV_CONTEXT_MENU_ARGS_METHODS)

// --- handlers the window implements ---------------------------------------------------------

#define QV_ENVIRONMENT_DONE_METHODS(M) \
  M(Invoke, (HRESULT errorCode, ICoreWebView2Environment * createdEnvironment))
QV_WEBVIEW2_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, IUnknown,
                      QV_ENVIRONMENT_DONE_METHODS)

#define QV_CONTROLLER_DONE_METHODS(M) \
  M(Invoke, (HRESULT errorCode, ICoreWebView2Controller * createdController))
QV_WEBVIEW2_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, IUnknown,
                      QV_CONTROLLER_DONE_METHODS)

#define QV_RESOURCE_HANDLER_METHODS(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2WebResourceRequestedEventArgs * args))
QV_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler, IUnknown,
                      QV_RESOURCE_HANDLER_METHODS)

#define QV_NAVIGATION_HANDLER_METHODS(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NavigationStartingEventArgs * args))
QV_WEBVIEW2_INTERFACE(ICoreWebView2NavigationStartingEventHandler, IUnknown,
                      QV_NAVIGATION_HANDLER_METHODS)

#define QV_NEW_WINDOW_HANDLER_METHODS(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NewWindowRequestedEventArgs * args))
QV_WEBVIEW2_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler, IUnknown,
                      QV_NEW_WINDOW_HANDLER_METHODS)

#define QV_MESSAGE_HANDLER_METHODS(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2WebMessageReceivedEventArgs * args))
QV_WEBVIEW2_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler, IUnknown,
                      QV_MESSAGE_HANDLER_METHODS)

#define QV_CONTEXT_MENU_HANDLER_METHODS(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2ContextMenuRequestedEventArgs * args))
QV_WEBVIEW2_INTERFACE(ICoreWebView2ContextMenuRequestedEventHandler, IUnknown,
                      QV_CONTEXT_MENU_HANDLER_METHODS)

// --- interface ids, as the IDL writes them ---------------------------------------------------

#define QV_WEBVIEW2_ID(iface, text, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)               \
  template <>                                                                                 \
  inline constexpr GUID kInterfaceId<iface> = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}; \
  static_assert(same_guid(kInterfaceId<iface>, guid_from_text(text)),                         \
                #iface ": the id differs from the published one");

QV_WEBVIEW2_ID(ICoreWebView2Environment, "b96d755e-0319-4e92-a296-23436f46a1fc", 0xb96d755e, 0x0319,
               0x4e92, 0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc)
QV_WEBVIEW2_ID(ICoreWebView2Controller, "4d00c0d1-9434-4eb6-8078-8697a560334f", 0x4d00c0d1, 0x9434,
               0x4eb6, 0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f)
QV_WEBVIEW2_ID(ICoreWebView2, "76eceacb-0462-4d94-ac83-423a6793775e", 0x76eceacb, 0x0462, 0x4d94,
               0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e)
QV_WEBVIEW2_ID(ICoreWebView2Settings, "e562e4f0-d7fa-43ac-8d71-c05150499f00", 0xe562e4f0, 0xd7fa,
               0x43ac, 0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00)
QV_WEBVIEW2_ID(ICoreWebView2Settings2, "ee9a0f68-f46c-4e32-ac23-ef8cac224d2a", 0xee9a0f68, 0xf46c,
               0x4e32, 0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a)
QV_WEBVIEW2_ID(ICoreWebView2Settings3, "fdb5ab74-af33-4854-84f0-0a631deb5eba", 0xfdb5ab74, 0xaf33,
               0x4854, 0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba)
QV_WEBVIEW2_ID(ICoreWebView2WebResourceRequest, "97055cd4-512c-4264-8b5f-e3f446cea6a5", 0x97055cd4,
               0x512c, 0x4264, 0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5)
QV_WEBVIEW2_ID(ICoreWebView2WebResourceResponse, "aafcc94f-fa27-48fd-97df-830ef75aaec9", 0xaafcc94f,
               0xfa27, 0x48fd, 0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9)
QV_WEBVIEW2_ID(ICoreWebView2WebResourceRequestedEventArgs, "453e667f-12c7-49d4-be6d-ddbe7956f57a",
               0x453e667f, 0x12c7, 0x49d4, 0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a)
QV_WEBVIEW2_ID(ICoreWebView2NavigationStartingEventArgs, "5b495469-e119-438a-9b18-7604f25f2e49",
               0x5b495469, 0xe119, 0x438a, 0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49)
QV_WEBVIEW2_ID(ICoreWebView2NewWindowRequestedEventArgs, "34acb11c-fc37-4418-9132-f9c21d1eafb9",
               0x34acb11c, 0xfc37, 0x4418, 0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9)
QV_WEBVIEW2_ID(ICoreWebView2WebMessageReceivedEventArgs, "0f99a40c-e962-4207-9e92-e3d542eff849",
               0x0f99a40c, 0xe962, 0x4207, 0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49)
QV_WEBVIEW2_ID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
               "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d", 0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12,
               0x4f, 0xee, 0x6c, 0xc1, 0x4d)
QV_WEBVIEW2_ID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
               "6c4819f3-c9b7-4260-8127-c9f5bde7f68c", 0x6c4819f3, 0xc9b7, 0x4260, 0x81, 0x27, 0xc9,
               0xf5, 0xbd, 0xe7, 0xf6, 0x8c)
QV_WEBVIEW2_ID(ICoreWebView2WebResourceRequestedEventHandler,
               "ab00b74c-15f1-4646-80e8-e76341d25d71", 0xab00b74c, 0x15f1, 0x4646, 0x80, 0xe8, 0xe7,
               0x63, 0x41, 0xd2, 0x5d, 0x71)
QV_WEBVIEW2_ID(ICoreWebView2NavigationStartingEventHandler, "9adbe429-f36d-432b-9ddc-f8881fbd76e3",
               0x9adbe429, 0xf36d, 0x432b, 0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3)
QV_WEBVIEW2_ID(ICoreWebView2NewWindowRequestedEventHandler, "d4c185fe-c81c-4989-97af-2d3fa7ab5651",
               0xd4c185fe, 0xc81c, 0x4989, 0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51)
QV_WEBVIEW2_ID(ICoreWebView2WebMessageReceivedEventHandler, "57213f19-00e6-49fa-8e07-898ea01ecbd2",
               0x57213f19, 0x00e6, 0x49fa, 0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2)
QV_WEBVIEW2_ID(ICoreWebView2_2, "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c", 0x9e8f0cf8, 0xe670, 0x4b5e,
               0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c)
QV_WEBVIEW2_ID(ICoreWebView2_3, "a0d6df20-3b92-416d-aa0c-437a9c727857", 0xa0d6df20, 0x3b92, 0x416d,
               0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57)
QV_WEBVIEW2_ID(ICoreWebView2_4, "20d02d59-6df2-42dc-bd06-f98a694b1302", 0x20d02d59, 0x6df2, 0x42dc,
               0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02)
QV_WEBVIEW2_ID(ICoreWebView2_5, "bedb11b8-d63c-11eb-b8bc-0242ac130003", 0xbedb11b8, 0xd63c, 0x11eb,
               0xb8, 0xbc, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03)
QV_WEBVIEW2_ID(ICoreWebView2_6, "499aadac-d92c-4589-8a75-111bfc167795", 0x499aadac, 0xd92c, 0x4589,
               0x8a, 0x75, 0x11, 0x1b, 0xfc, 0x16, 0x77, 0x95)
QV_WEBVIEW2_ID(ICoreWebView2_7, "79c24d83-09a3-45ae-9418-487f32a58740", 0x79c24d83, 0x09a3, 0x45ae,
               0x94, 0x18, 0x48, 0x7f, 0x32, 0xa5, 0x87, 0x40)
QV_WEBVIEW2_ID(ICoreWebView2_8, "e9632730-6e1e-43ab-b7b8-7b2c9e62e094", 0xe9632730, 0x6e1e, 0x43ab,
               0xb7, 0xb8, 0x7b, 0x2c, 0x9e, 0x62, 0xe0, 0x94)
QV_WEBVIEW2_ID(ICoreWebView2_9, "4d7b2eab-9fdc-468d-b998-a9260b5ed651", 0x4d7b2eab, 0x9fdc, 0x468d,
               0xb9, 0x98, 0xa9, 0x26, 0x0b, 0x5e, 0xd6, 0x51)
QV_WEBVIEW2_ID(ICoreWebView2_10, "b1690564-6f5a-4983-8e48-31d1143fecdb", 0xb1690564, 0x6f5a, 0x4983,
               0x8e, 0x48, 0x31, 0xd1, 0x14, 0x3f, 0xec, 0xdb)
QV_WEBVIEW2_ID(ICoreWebView2_11, "0be78e56-c193-4051-b943-23b460c08bdb", 0x0be78e56, 0xc193, 0x4051,
               0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb)
QV_WEBVIEW2_ID(ICoreWebView2ContextMenuItem, "7aed49e3-a93f-497a-811c-749c6b6b6c65", 0x7aed49e3,
               0xa93f, 0x497a, 0x81, 0x1c, 0x74, 0x9c, 0x6b, 0x6b, 0x6c, 0x65)
QV_WEBVIEW2_ID(ICoreWebView2ContextMenuItemCollection, "f562a2f5-c415-45cf-b909-d4b7c1e276d3",
               0xf562a2f5, 0xc415, 0x45cf, 0xb9, 0x09, 0xd4, 0xb7, 0xc1, 0xe2, 0x76, 0xd3)
QV_WEBVIEW2_ID(ICoreWebView2ContextMenuTarget, "b8611d99-eed6-4f3f-902c-a198502ad472", 0xb8611d99,
               0xeed6, 0x4f3f, 0x90, 0x2c, 0xa1, 0x98, 0x50, 0x2a, 0xd4, 0x72)
QV_WEBVIEW2_ID(ICoreWebView2ContextMenuRequestedEventArgs, "a1d309ee-c03f-11eb-8529-0242ac130003",
               0xa1d309ee, 0xc03f, 0x11eb, 0x85, 0x29, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03)
QV_WEBVIEW2_ID(ICoreWebView2ContextMenuRequestedEventHandler,
               "04d3fe1d-ab87-42fb-a898-da241d35b63c", 0x04d3fe1d, 0xab87, 0x42fb, 0xa8, 0x98, 0xda,
               0x24, 0x1d, 0x35, 0xb6, 0x3c)

// --- slots, as the IDL orders them -----------------------------------------------------------

// Table sizes (IUnknown's three included) and the slot of every method the window or the test
// runtime calls.
static_assert(ICoreWebView2EnvironmentSlots::count == 8);
static_assert(ICoreWebView2EnvironmentSlots::CreateCoreWebView2Controller == 3);
static_assert(ICoreWebView2EnvironmentSlots::CreateWebResourceResponse == 4);

static_assert(ICoreWebView2ControllerSlots::count == 26);
static_assert(ICoreWebView2ControllerSlots::put_IsVisible == 4);
static_assert(ICoreWebView2ControllerSlots::get_Bounds == 5);
static_assert(ICoreWebView2ControllerSlots::put_Bounds == 6);
static_assert(ICoreWebView2ControllerSlots::MoveFocus == 12);
static_assert(ICoreWebView2ControllerSlots::NotifyParentWindowPositionChanged == 23);
static_assert(ICoreWebView2ControllerSlots::Close == 24);
static_assert(ICoreWebView2ControllerSlots::get_CoreWebView2 == 25);

static_assert(ICoreWebView2Slots::count == 61);
static_assert(ICoreWebView2Slots::get_Settings == 3);
static_assert(ICoreWebView2Slots::Navigate == 5);
static_assert(ICoreWebView2Slots::add_NavigationStarting == 7);
static_assert(ICoreWebView2Slots::add_ProcessFailed == 25);
static_assert(ICoreWebView2Slots::PostWebMessageAsJson == 32);
static_assert(ICoreWebView2Slots::add_WebMessageReceived == 34);
static_assert(ICoreWebView2Slots::add_NewWindowRequested == 44);
static_assert(ICoreWebView2Slots::OpenDevToolsWindow == 51);
static_assert(ICoreWebView2Slots::add_WebResourceRequested == 55);
static_assert(ICoreWebView2Slots::AddWebResourceRequestedFilter == 57);
static_assert(ICoreWebView2Slots::remove_WindowCloseRequested == 60);

// ICoreWebView2_2 .. _10 add 7, 5, 4, 2, 1, 1, 7, 9 and 2 methods; ContextMenuRequested follows
// CallDevToolsProtocolMethodForSession.
static_assert(ICoreWebView2_2Slots::count == 68);
static_assert(ICoreWebView2_3Slots::count == 73);
static_assert(ICoreWebView2_4Slots::count == 77);
static_assert(ICoreWebView2_5Slots::count == 79);
static_assert(ICoreWebView2_6Slots::OpenTaskManagerWindow == 79);
static_assert(ICoreWebView2_7Slots::PrintToPdf == 80);
static_assert(ICoreWebView2_8Slots::count == 88);
static_assert(ICoreWebView2_9Slots::count == 97);
static_assert(ICoreWebView2_10Slots::count == 99);
static_assert(ICoreWebView2_11Slots::CallDevToolsProtocolMethodForSession == 99);
static_assert(ICoreWebView2_11Slots::add_ContextMenuRequested == 100);
static_assert(ICoreWebView2_11Slots::remove_ContextMenuRequested == 101);
static_assert(ICoreWebView2_11Slots::count == 102);

static_assert(ICoreWebView2ContextMenuRequestedEventArgsSlots::count == 11);
static_assert(ICoreWebView2ContextMenuRequestedEventArgsSlots::get_MenuItems == 3);
static_assert(ICoreWebView2ContextMenuRequestedEventArgsSlots::get_ContextMenuTarget == 4);
static_assert(ICoreWebView2ContextMenuRequestedEventArgsSlots::put_Handled == 8);
static_assert(ICoreWebView2ContextMenuItemCollectionSlots::count == 7);
static_assert(ICoreWebView2ContextMenuItemCollectionSlots::get_Count == 3);
static_assert(ICoreWebView2ContextMenuItemCollectionSlots::GetValueAtIndex == 4);
static_assert(ICoreWebView2ContextMenuItemCollectionSlots::RemoveValueAtIndex == 5);
static_assert(ICoreWebView2ContextMenuItemSlots::count == 16);
static_assert(ICoreWebView2ContextMenuItemSlots::get_Name == 3);
static_assert(ICoreWebView2ContextMenuItemSlots::get_Kind == 8);
static_assert(ICoreWebView2ContextMenuTargetSlots::count == 16);
static_assert(ICoreWebView2ContextMenuTargetSlots::get_Kind == 3);
static_assert(ICoreWebView2ContextMenuTargetSlots::get_IsEditable == 4);

static_assert(ICoreWebView2SettingsSlots::count == 21);
static_assert(ICoreWebView2SettingsSlots::put_IsWebMessageEnabled == 6);
static_assert(ICoreWebView2SettingsSlots::put_IsStatusBarEnabled == 10);
static_assert(ICoreWebView2SettingsSlots::put_AreDevToolsEnabled == 12);
static_assert(ICoreWebView2SettingsSlots::put_AreDefaultContextMenusEnabled == 14);
static_assert(ICoreWebView2SettingsSlots::put_AreHostObjectsAllowed == 16);
static_assert(ICoreWebView2SettingsSlots::put_IsZoomControlEnabled == 18);
static_assert(ICoreWebView2Settings2Slots::count == 23);
static_assert(ICoreWebView2Settings3Slots::count == 25);
static_assert(ICoreWebView2Settings3Slots::put_AreBrowserAcceleratorKeysEnabled == 24);

static_assert(ICoreWebView2WebResourceRequestSlots::count == 10);
static_assert(ICoreWebView2WebResourceRequestSlots::get_Uri == 3);
static_assert(ICoreWebView2WebResourceResponseSlots::count == 10);
static_assert(ICoreWebView2WebResourceRequestedEventArgsSlots::count == 8);
static_assert(ICoreWebView2WebResourceRequestedEventArgsSlots::get_Request == 3);
static_assert(ICoreWebView2WebResourceRequestedEventArgsSlots::put_Response == 5);

static_assert(ICoreWebView2NavigationStartingEventArgsSlots::count == 10);
static_assert(ICoreWebView2NavigationStartingEventArgsSlots::get_Uri == 3);
static_assert(ICoreWebView2NavigationStartingEventArgsSlots::put_Cancel == 8);

static_assert(ICoreWebView2NewWindowRequestedEventArgsSlots::count == 11);
static_assert(ICoreWebView2NewWindowRequestedEventArgsSlots::get_Uri == 3);
static_assert(ICoreWebView2NewWindowRequestedEventArgsSlots::put_Handled == 6);
static_assert(ICoreWebView2NewWindowRequestedEventArgsSlots::get_IsUserInitiated == 8);

static_assert(ICoreWebView2WebMessageReceivedEventArgsSlots::count == 6);
static_assert(ICoreWebView2WebMessageReceivedEventArgsSlots::get_Source == 3);
static_assert(ICoreWebView2WebMessageReceivedEventArgsSlots::get_WebMessageAsJson == 4);

// Every handler is IUnknown plus one Invoke.
static_assert(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerSlots::Invoke == 3);
static_assert(ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerSlots::Invoke == 3);
static_assert(ICoreWebView2WebResourceRequestedEventHandlerSlots::count == 4);
static_assert(ICoreWebView2NavigationStartingEventHandlerSlots::count == 4);
static_assert(ICoreWebView2NewWindowRequestedEventHandlerSlots::count == 4);
static_assert(ICoreWebView2WebMessageReceivedEventHandlerSlots::count == 4);
static_assert(ICoreWebView2ContextMenuRequestedEventHandlerSlots::count == 4);

// --- the client DLL's entry point -----------------------------------------------------------

// EmbeddedBrowserWebView.dll, the Evergreen runtime's client DLL (under
// <install location>\<version>\EBWebView\x64\), exports the function Microsoft's loader
// (WebView2Loader.dll) calls to create an environment. It is not in Microsoft's reference; its
// name and parameters are those documented by the open-source loader OpenWebView2Loader
// (github.com/jchv/OpenWebView2Loader) and used by the built-in loader of webview/webview
// (github.com/webview/webview): a flag the loader passes as true, the runtime kind (0 for an
// installed runtime, 1 for a fixed-version one), the user data folder, an options object or
// null, and the completion handler.
inline constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";
inline constexpr int kInstalledRuntime = 0;
inline constexpr int kFixedVersionRuntime = 1;
using CreateEnvironmentFunction = HRESULT(STDMETHODCALLTYPE*)(
    bool, int runtime_kind, PCWSTR user_data_folder, IUnknown* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace qv::webview2

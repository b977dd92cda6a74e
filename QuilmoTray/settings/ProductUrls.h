// The default addresses of the maker's web services, all made from the one product domain of the
// build (QMO_PRODUCT_DOMAIN_W). The built-in "CONFIG" resource is generated from the same domain;
// a test keeps the two in step.
#pragma once

namespace qmo {

#ifndef QMO_PRODUCT_DOMAIN_W
#error "QMO_PRODUCT_DOMAIN_W is defined by the build"
#endif

#define QMO_URL_WEB_SITE L"https://www." QMO_PRODUCT_DOMAIN_W // the product's site and web service
#define QMO_URL_WEB_SEARCH L"https://search." QMO_PRODUCT_DOMAIN_W // the web search service
#define QMO_URL_PARTNERS L"https://partners." QMO_PRODUCT_DOMAIN_W // the partner site

// Report and update service.
inline constexpr const wchar_t* kUrlInstallHit = QMO_URL_WEB_SITE L"/api/client.asmx/GetXML?CR=%CR%&Action=%Action%";
inline constexpr const wchar_t* kUrlDailyHit = QMO_URL_WEB_SITE L"/api/client.asmx/SendLog?CR=%CR%";
// Web search.
inline constexpr const wchar_t* kUrlSearch =
    QMO_URL_WEB_SEARCH L"/search/dispatcher.aspx?tp=sf&qkw=%QUERY%&tbid=%TBID%";
// Landing pages of the promoted products.
inline constexpr const wchar_t* kUrlSOLP = QMO_URL_WEB_SITE L"/lp1.aspx?cfg=284";
inline constexpr const wchar_t* kUrl24x7LP = QMO_URL_WEB_SITE L"/lp/lp5.aspx?cfg=98";
inline constexpr const wchar_t* kUrlHYBLP = QMO_URL_WEB_SITE L"/lp/lp4.aspx?lp=2&cfg=84&b=w8";
inline constexpr const wchar_t* kUrlWDLP = QMO_URL_PARTNERS L"/wardex/default.aspx?wdcfg=52";
// The built-in (CONFIG) value of URL_WDLP differs from its code default: the product's own site.
inline constexpr const wchar_t* kUrlWDLPBuiltIn = QMO_URL_WEB_SITE L"/?ref=no&cfg=52";
inline constexpr const wchar_t* kUrlReview = QMO_URL_WEB_SITE L"/store";

} // namespace qmo

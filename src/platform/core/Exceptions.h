// Errors are exceptions; the application object shows them in the error box.
#pragma once

#include "core/Format.h"

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
    std::string Message() const { return what(); }
    // The name shown when the error escapes while the main window is built.
    virtual const char* ClassName() const { return "Exception"; }
};

#define DECLARE_EXCEPTION(Name, Base)                                          \
    class Name : public Base {                                                 \
    public:                                                                    \
        using Base::Base;                                                      \
        const char* ClassName() const override { return #Name; }              \
    }

DECLARE_EXCEPTION(EInOutError, Exception);
DECLARE_EXCEPTION(EFOpenError, Exception);
DECLARE_EXCEPTION(EInvalidGraphic, Exception);
DECLARE_EXCEPTION(EOutOfResources, Exception);
DECLARE_EXCEPTION(EMCIDeviceError, Exception);

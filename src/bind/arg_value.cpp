#include "bind/arg_value.h"

#include <Poco/Exception.h>

namespace dbi {

HostValuePtr MakeHostValue() {
    return HostValuePtr(Zorn_NewObject(), [](TObject* v) {
        Zorn_FreeObjectContent(v);
        Zorn_FreeObj(v);
    });
}

std::vector<ArgValue> EvaluateArguments(ZContext*, const ExprNode*, int32_t) {
    throw Poco::NotImplementedException("annotation arguments");
}

}  // namespace dbi

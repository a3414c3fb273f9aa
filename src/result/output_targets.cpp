#include "result/output_targets.h"

#include <Poco/Exception.h>

namespace dbi {

void DescribeColumns(ZContext*, const OutputTargets&, ResultSource&, const ResultSettings&) {}

void DeliverIntoTargets(ZContext*, const OutputTargets& targets, ResultSource&, const ResultSettings&) {
    if (!targets.into.empty()) throw Poco::NotImplementedException("@@ targets");
}

void BinderValueToHost(ZContext*, TObject*, const BindValue&) {
    throw Poco::NotImplementedException("output values");
}

void DynamicValueToHost(ZContext*, const Poco::Dynamic::Var&, TObject*) {
    throw Poco::NotImplementedException("output values");
}

}  // namespace dbi

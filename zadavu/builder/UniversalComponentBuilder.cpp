/*
 * Turns templates of a component model into component trees by acting as the handler of the walk
 * its base class runs. buildFromTemplate brackets the walk with enterBuild, and the walk calls
 * back to create components, hand them data, add parameters and attach children. A parameter takes
 * a detour: addParameter asks the universal component, whose installed maker, makeParameter,
 * returns to the builder whose build is running, found through the global buildingBuilder. That
 * builder's SharedParts let repeated elements reuse descriptions, names, formatters, curves and
 * texts. Loop contents can be deferred, in which case a copy of the builder finishes them later.
 */
#include "zadavu/builder/UniversalComponentBuilder.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/Formatters.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "framework/application/parameters/StringParam.h"
#include "platform/system/core/DebugOutput.h"
#include "zadavu/builder/ZadavuClassRegistry.h"
#include "zadavu/core/UniversalComponent.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tz {

DEFINE_CLASS(UniversalComponentBuilder, ComponentBuilder, "UniversalComponentBuilder");
CLASS_INITIALIZER(UniversalComponentBuilder) =
    ClassDescription::Initializer(UniversalComponentBuilder::typeInfo).registerClass();

/** Made once per element while a build runs and shared by everything built from it: a tree of one template
    repeated hundreds of times holds one name buffer, one formatter and one curve per parameter of the
    template, not one per parameter built. The builder of deferred contents keeps them from one of its
    builds to the next. Formatters and curves are never changed in place once set (a new
    range from a peer makes new ones), so sharing them is safe. */
struct UniversalComponentBuilder::SharedParts {
    // Description and name are filled when the entry is added. Formatter and curve wait until a
    // parameter is first made by type, because one made by class name does not use them.
    struct Param {
        ParamDescription description;
        MutableCString name;
        ObjectRef<IFormatter> formatter;
        ObjectRef<IParamCurve> curve;
        // Needed beside the two references because null is a valid result: without it, a parameter
        // that has no units or curve would repeat both lookups for each object built.
        bool decorated = false; // formatter and curve made
    };
    // All three maps are keyed by element address, so an entry means something only while the
    // model that owns the element is alive. Two elements with equal contents still get separate
    // entries.
    std::unordered_map<const ParamElement*, Param> params;
    std::unordered_map<const ModelElement*, std::vector<String>> stringLists;
    std::unordered_map<const ComponentElement*, MutableCString> conditions;
};

namespace {

/** The builder whose build is running, for the parameter maker the universal components call. */
UniversalComponentBuilder* buildingBuilder = nullptr;

/** Installs the maker as the library loads. */
[[maybe_unused]] const bool makerInstalled = [] {
    UniversalComponent::setParameterMaker(&UniversalComponentBuilder::makeParameter);
    return true;
}();

/** A double held to the 32-bit range (NaN as 0) before it becomes an integer. */
std::int32_t toInt32(double value) {
    // NaN must be caught first: it compares false with both limits and would reach the cast.
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, hence the
    // clamps. For example, 3e9 gives 2147483647, -1e12 gives -2147483648, and 2.9 is cut to 2.
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

/** A string list's texts in order, each translated in the document's scope when it has one. */
std::vector<String> makeListTexts(const ModelElement& stringList, const ModelDocument* document) {
    std::vector<String> texts;
    // Without a document or a localization scope the translator is not even fetched, and the texts
    // are used as written.
    ITranslator* translator = document && !document->localization.empty() ? getTranslator() : nullptr;
    for (const auto& child : stringList.getChildren()) {
        const auto* entry = child->hasTag(ModelTag::kString) ? child->as<StringElement>() : nullptr;
        // Children that are not string entries are skipped without leaving a gap: with a string,
        // another element and a string, the result has two texts, at 0 and 1.
        if (!entry) continue;
        String translated;
        // A text the translator does not report as translated falls back to the model's own UTF-8
        // text, so the number and order of entries do not depend on the translation.
        if (translator && translator->translate(translated, document->localization.c_str(),
                                                entry->text.c_str()) == ITranslator::kTranslated)
            texts.push_back(translated);
        else
            texts.push_back(String::fromUTF8(entry->text));
    }
    return texts;
}

void appendTexts(IListParameter& list, const std::vector<String>& texts) {
    for (const String& text : texts)
        list.addString(text, -1);
}

/** The formatter a parameter of description shows its values with, its range set; null for none. */
ObjectRef<IFormatter> makeFormatter(const ParamDescription& description) {
    // For a list, units holds the name of a string list rather than a unit, so it must not be
    // looked up as a formatter.
    if (description.units.empty() || description.type == kModelList) return nullptr;
    ObjectRef<IFormatter> formatter =
        adoptRef(FormatterRegistry::instance().createFormatter(description.units.c_str()));
    // The range is stored in the formatter itself, so a formatter belongs to one description and
    // cannot be shared between elements with different ranges. A formatter without IFormatRange is
    // returned as created.
    if (formatter)
        if (ObjectRef<IFormatRange> range = adoptRef(queryInterface<IFormatRange>(formatter.get())))
            range->setRange(Variant(description.min), Variant(description.max));
    return formatter;
}

/** The curve of description, its interpolators set to the range; null for none. */
ObjectRef<IParamCurve> makeCurve(const ParamDescription& description) {
    if (description.curve.empty()) return nullptr;
    ObjectRef<IParamCurve> curve =
        adoptRef(ParamCurveRegistry::instance().createCurve(description.curve.c_str()));
    // Only interpolating curves need the range; another kind of curve is returned just as the
    // registry made it. The doubles of the description are narrowed to float here.
    if (auto* interpolated = unknown_cast<InterpolatorCurve>(curve.get()))
        interpolated->initInterpolator(static_cast<float>(description.min),
                                       static_cast<float>(description.max),
                                       static_cast<float>(description.mid));
    return curve;
}

/** The class-name path: a parameter of a class of the class list, or null when the name makes none. */
ObjectRef<IParameter> makeParameterOfClass(const std::string& className) {
    // This looks in the general class list, not in ZadavuClassRegistry, which serves components.
    // An unknown name, a failed creation and an object that is no parameter all give null, and
    // createParameter then makes the parameter by its type instead.
    const ClassDescription* record = ClassList::instance().findByName(className.c_str());
    if (!record) return nullptr;
    ObjectRef<Object> made = adoptRef(record->newObject());
    if (!made) return nullptr;
    // The query yields a reference of its own, which adoptRef takes over without adding another.
    // The object therefore outlives made when it is a parameter, and is released with made when it
    // is not.
    return adoptRef(queryInterface<IParameter>(made->asUnknown())); // anything else goes with made
}

/** A new parameter of class T as its parameter face (the one reference). */
template <class T>
ObjectRef<IParameter> newParameter() {
    ObjectRef<T> made = makeRef<T>();
    return ObjectRef<IParameter>(made.get());
}

/** The parameter of description's type, in its initial state. */
ObjectRef<IParameter> makeParameterOfType(const ParamDescription& description,
                                          const std::vector<String>* texts) {
    // The default and value set here are only a starting state: createParameter overwrites both
    // with the description's def, except for strings.
    switch (description.type) {
    case kModelInt: {
        ObjectRef<IntParam> param = makeRef<IntParam>();
        // The model keeps bounds as doubles, so both pass through toInt32: a range of 0.5 to 3e9
        // becomes 0 to 2147483647.
        const std::int32_t min = toInt32(description.min);
        param->setMin(Variant(min));
        param->setMax(Variant(toInt32(description.max)));
        param->setDefault(Variant(min));
        param->setValue(Variant(min), false);
        return ObjectRef<IParameter>(param.get());
    }
    case kModelList: {
        ObjectRef<ListParam> param = makeRef<ListParam>();
        // With no string list found, texts is null and the list parameter stays empty.
        if (texts) appendTexts(*param, *texts);
        return ObjectRef<IParameter>(param.get());
    }
    case kModelFloat: {
        ObjectRef<FloatParam> param = makeRef<FloatParam>();
        param->setMin(Variant(description.min));
        param->setMax(Variant(description.max));
        param->setDefault(Variant(description.min));
        param->setValue(Variant(description.min), false);
        // This holds unless the description gives steps: createParameter later replaces the
        // precision when steps is above 0.
        param->setPrecision(FloatParam::kDefaultPrecision);
        return ObjectRef<IParameter>(param.get());
    }
    case kModelString:
        return newParameter<StringParam>();
    case kModelColor:
        return newParameter<ColorParam>();
    // Types without a case of their own, kModelToggle among them, become a plain Parameter.
    default:
        return newParameter<Parameter>();
    }
}

/** The access flags of the model's flag word. */
void applyAccessFlags(IParameter& param, std::uint32_t flags) {
    // The one inverted flag: the model marks what is private, while the parameter marks what is
    // not. Every flag here is written whether set or clear, so a parameter made by class name
    // loses any differing setting its class gave it.
    param.setFlag(IParameter::kZadavu, (flags & kParamPrivate) == 0);
    param.setFlag(IParameter::kStorable, (flags & kParamStorable) != 0);
    param.setFlag(IParameter::kModelFlag, (flags & kParamLinkable) != 0);  // linkable
    param.setFlag(IParameter::kRangeSignal, (flags & kParamMutable) != 0); // range from the peer
    param.setFlag(IParameter::kReadOnly, (flags & kParamReadOnly) != 0);
}

} // namespace

UniversalComponentBuilder::UniversalComponentBuilder(ComponentModel* model) : ComponentBuilder(model) {}

// Only settings are copied here. The shared parts, the later builder, buildsLater and the link to
// an outer build start out empty, since a copy takes no part in a build its source is running.
UniversalComponentBuilder::UniversalComponentBuilder(const UniversalComponentBuilder& other)
    : ComponentBuilder(other), useClassRegistry(other.useClassRegistry),
      deferLoopContents(other.deferLoopContents), defaultClass(other.defaultClass) {}

UniversalComponentBuilder::~UniversalComponentBuilder() {
    // If the builder goes away in the middle of its build, the global must not keep pointing at
    // it; the build it interrupted becomes current again.
    if (buildingBuilder == this) buildingBuilder = outerBuilder;
}

Object* UniversalComponentBuilder::clone() const { return new UniversalComponentBuilder(*this); }

/** The contents of one component, built with the builder and the loop variables of the walk that made it
    bare; its conditions told from the model. */
class UniversalComponentBuilder::LaterContents : public Component::DeferredContents,
                                                 public UniversalComponent::DeferredConditions {
public:
    LaterContents(UniversalComponentBuilder& builder, const ComponentElement& element, BuildPoint point)
        : builder(&builder), element(element), point(std::move(point)) {}

    void build(Component& component) override {
        // The later builder is both the walker and the handler, so parameters and children are
        // made with the flags and default class it was copied with, whatever the first builder has
        // been set to since.
        builder->buildContentsAt(component, element, point, *builder);
    }
    void collectConditions(std::vector<MutableCString>& conditions) const override {
        // Reads the conditions by visiting the model from the stored point, so asking for them
        // does not cause the contents to be built.
        builder->visitConditionsAt(element, point, [&conditions](const std::string& condition) {
            UniversalComponent::addCondition(conditions, MutableCString(condition.c_str()));
        });
    }

private:
    ObjectRef<UniversalComponentBuilder> builder; // holds the model
    // A bare reference, valid because the model that owns the element is kept alive through
    // builder.
    const ComponentElement& element;
    BuildPoint point;
};

bool UniversalComponentBuilder::deferContents(Component& component, const ComponentElement& element) {
    if (!deferLoopContents) return false;
    // A builder that is itself building deferred contents passes itself on. Loops nested in
    // deferred contents thus go on using the same shared parts instead of starting another copy at
    // each level.
    UniversalComponentBuilder* later = this;
    if (!buildsLater) {
        // The copy has to be taken during the build: buildFromTemplate puts the old defaultClass
        // back when it ends, long before the contents may be asked for.
        if (!laterBuilder) {
            laterBuilder = makeRef<UniversalComponentBuilder>(*this); // the flags and default class of now
            laterBuilder->buildsLater = true;
            // Each deferred component is an outermost build of its own: made afresh for each, the names,
            // formatters and curves cost the channels built one by one three times the build at once.
            laterBuilder->setKeepsSharedParts(true);
        }
        later = laterBuilder.get();
    }
    component.deferContents(std::make_unique<LaterContents>(*later, element, currentPoint()));
    return true;
}

void UniversalComponentBuilder::onOutermostBuild(bool starting) {
    if (starting) {
        // Parts left from an earlier build are reused only when the builder is set to keep them;
        // otherwise each outermost build starts with empty maps.
        if (!shared || !getKeepsSharedParts()) shared = std::make_unique<SharedParts>();
        // Builds of different builders can nest. If B starts while A is building, B stores A in
        // outerBuilder and becomes current; when B ends, A is current again and its parameters
        // find its own shared parts.
        outerBuilder = buildingBuilder;
        buildingBuilder = this;
    } else {
        if (buildingBuilder == this) buildingBuilder = outerBuilder;
        outerBuilder = nullptr;
        if (!getKeepsSharedParts()) shared.reset();
        // This drops only our own reference. The contents still waiting hold theirs, so the later
        // builder lives until the last of them is gone.
        laterBuilder.reset(); // the next build may have other flags: it makes its own
    }
}

bool UniversalComponentBuilder::buildFromTemplate(Component& parent, std::string_view templateId,
                                                  const ClassDescription* buildClass) {
    // The previous class is saved and put back at the end, so a call made while another build of
    // this builder runs does not change the class the outer one goes on using.
    const ClassDescription* savedClass = std::exchange(defaultClass, buildClass);
    // Entered once around the whole chain, so its templates are built within one build and share
    // their parts. Each path below must reach enterBuild(false), which is why a failure breaks out
    // of the loop instead of returning.
    enterBuild(true);
    nameBuild(templateId);
    const auto chain = getModel().getDocument().collectTemplateChain(templateId);
    bool result = !chain.empty();
    if (!result)
        ZorvDebugPrintCString(("UC Component template not found: " + std::string(templateId) + "\n").c_str());
    for (const TemplateElement* element : chain)
        if (!buildFromElement(parent, *element, *this)) {
            result = false;
            break;
        }
    enterBuild(false);
    defaultClass = savedClass;
    return result;
}

ParamDescription UniversalComponentBuilder::resolveParamDescription(const ParamElement& element,
                                                                    const ModelDocument& document) {
    ParamDescription description;
    description.type = element.type;
    const ModelDocument* ownDocument = element.getDocument();
    const RangeElement* range = nullptr;
    // A range name is looked up in the document the element was written in; the caller's document
    // serves only when the element knows none. If the name finds nothing, the element's own values
    // are used.
    if (!element.range.empty()) range = (ownDocument ? ownDocument : &document)->findRange(element.range);
    const RangeElement& source = range ? *range : element;
    description.min = source.min;
    description.max = source.max;
    description.mid = source.mid;
    description.def = source.def;
    description.steps = source.steps;
    description.units = source.units;
    description.curve = source.curve;
    // Numbers go by the given bits, since a written 0 would look the same as no value. With a
    // range of 0 to 10 and a parameter giving only a min of 2, the result is 2 to 10. Units and
    // curve go by being non-empty, so a parameter can replace those of its range but not blank
    // them.
    if (range) {
        if (element.given & RangeElement::kMinGiven) description.min = element.min;
        if (element.given & RangeElement::kMaxGiven) description.max = element.max;
        if (element.given & RangeElement::kMidGiven) description.mid = element.mid;
        if (element.given & RangeElement::kDefGiven) description.def = element.def;
        if (element.given & RangeElement::kStepsGiven) description.steps = element.steps;
        if (!element.units.empty()) description.units = element.units;
        if (!element.curve.empty()) description.curve = element.curve;
    }
    // Done after the merge, so the name of the string list may come from the range as well as from
    // the parameter.
    if (description.type == kModelList) description.stringList = document.findStringList(description.units);
    return description;
}

ObjectRef<IParameter> UniversalComponentBuilder::createParameter(const ParamElement& element,
                                                                 const ComponentModel& model) {
    const ModelDocument& document = model.getDocument();
    SharedParts::Param local;
    SharedParts::Param* parts = &local;
    if (shared) {
        // One lookup both finds and adds, and the description is resolved only when the entry is
        // new. The pointer kept in parts stays valid as the map grows, because unordered_map does
        // not move its elements on a rehash.
        auto [found, added] = shared->params.try_emplace(&element);
        parts = &found->second;
        if (added) {
            parts->description = resolveParamDescription(element, document);
            parts->name.assign(element.id.c_str());
        }
    } else {
        // Outside a build there is nothing to share with, so the same parts are made in a local
        // that lasts for this one call.
        local.description = resolveParamDescription(element, document);
        local.name.assign(element.id.c_str());
    }
    const ParamDescription& description = parts->description;

    std::vector<String> localTexts;
    const std::vector<String>* texts = nullptr;
    if (description.type == kModelList && description.stringList) {
        if (shared) {
            // Keyed by the list and not by the parameter, so several parameters naming the same
            // string list have its texts gathered and translated once.
            auto [found, added] = shared->stringLists.try_emplace(description.stringList);
            if (added) found->second = makeListTexts(*description.stringList, &document);
            texts = &found->second;
        } else {
            localTexts = makeListTexts(*description.stringList, &document);
            texts = &localTexts;
        }
    }

    ObjectRef<IParameter> param;
    if (!element.className.empty()) param = makeParameterOfClass(element.className);
    // A parameter made by class name brings its own range, formatter, curve and precision, so only
    // its name, texts, default, value and access flags are touched.
    if (param) {
        param->setName(parts->name);
        ObjectRef<IListParameter> list = description.type == kModelList && texts
                                             ? adoptRef(tz::queryInterface<IListParameter>(param.get()))
                                             : nullptr;
        // A class that fills its own list keeps its entries. An empty one gets the texts first, so
        // that default and value are set on a filled list, even when def is 0.
        if (list && list->isEmpty()) {
            appendTexts(*list, *texts);
            param->setDefault(Variant(description.def));
            param->setValue(Variant(description.def), false);
        } else if (description.def != 0) {
            param->setDefault(Variant(description.def));
            param->setValue(Variant(description.def), false);
        }
    } else {
        param = makeParameterOfType(description, texts);
        if (!param) return nullptr;
        param->setName(parts->name);
        // def is a number, so a string parameter keeps its initial text and gets no precision from
        // steps.
        if (description.type != kModelString) {
            param->setDefault(Variant(description.def));
            param->setValue(Variant(description.def), false);
            if (description.steps > 0) param->setPrecision(description.steps);
        }
        if (!parts->decorated) {
            parts->formatter = makeFormatter(description);
            parts->curve = makeCurve(description);
            parts->decorated = true;
        }
        if (parts->formatter) param->setFormatter(parts->formatter.get());
        if (parts->curve) param->setCurve(parts->curve.get());
        param->setFlag(IParameter::kBipolar, (element.flags & kParamBipolar) != 0);
    }
    applyAccessFlags(*param, element.flags);
    return param;
}

ObjectRef<IParameter> UniversalComponentBuilder::makeParameter(const ParamElement& element,
                                                               const ComponentModel& model) {
    if (buildingBuilder) return buildingBuilder->createParameter(element, model);
    // With no build running, a temporary builder without a model does the work. That is enough,
    // because createParameter reads the document from the model passed in and does without shared
    // parts.
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>();
    return builder->createParameter(element, model);
}

ObjectRef<Component> UniversalComponentBuilder::createComponent(Component& parent,
                                                                const ComponentElement& element,
                                                                const ComponentNames& names,
                                                                ComponentModel&) {
    ObjectRef<UniversalComponent> universal;
    ObjectRef<Component> component;
    // The class registry comes first. When the element names no class, or the registry yields no
    // universal component, defaultClass is tried, and without one the result is null.
    if (useClassRegistry && !element.className.empty()) {
        ObjectRef<Object> made =
            ZadavuClassRegistry::instance().create(element.className.c_str(), parent.asUnknown());
        universal.assign(made ? UniversalComponent::castFrom(made->asUnknown())
                              : nullptr); // anything else goes
    }
    if (universal) {
        component.assign(universal.get());
    } else if (defaultClass) {
        ObjectRef<Object> made = adoptRef(defaultClass->newObject());
        // The default class need only be a Component. If it is not a universal one, universal
        // stays null, and the group, storage tag and condition below are skipped.
        component.assign(made ? Component::cast(made->asUnknown()) : nullptr);
        universal.assign(made ? UniversalComponent::castFrom(made->asUnknown()) : nullptr);
    }
    if (!component) return nullptr;

    component->setName(names.name);
    component->setTitle(names.title);
    const std::uint32_t flags = component->getComponentFlags();
    // The bit is cleared as well as set, so the model decides it whatever the new component
    // started with; the other flags are left as they were.
    component->setComponentFlags((element.flags & kComponentMutable)
                                     ? flags | UniversalComponent::kMutableFlag
                                     : flags & ~UniversalComponent::kMutableFlag);
    if (universal) {
        universal->setGroup(names.group);
        universal->setStorageTag(element.storageTag);
        if (!element.condition.empty()) {
            // Components made from the same element during a build are given the one condition
            // held in the shared parts instead of a new string each.
            if (shared) {
                auto [found, added] = shared->conditions.try_emplace(&element);
                if (added) found->second.assign(element.condition.c_str());
                universal->setCondition(found->second);
            } else {
                MutableCString condition;
                condition.assign(element.condition.c_str());
                universal->setCondition(condition);
            }
        }
    }
    return component;
}

void UniversalComponentBuilder::setComponentData(Component& component, Attributes& data) {
    if (!useClassRegistry) return;
    if (auto* universal = UniversalComponent::castFrom(component.asUnknown())) universal->setData(data);
}

bool UniversalComponentBuilder::addChild(Component& parent, Component& child) {
    // Takes a reference meant for the parent. If the parent accepts the child, detach leaves that
    // reference with it; if it refuses, the early return releases it and the caller's count is as
    // before.
    ObjectRef<Component> reference(&child);
    if (!parent.addChild(&child)) return false;
    reference.detach(); // the parent holds it now
    return true;
}

void UniversalComponentBuilder::addParameter(Component& component, const ParamElement& element,
                                             ComponentModel& model) {
    // Goes through the component rather than straight to createParameter, so that the component
    // receives the parameter itself. Components that are not universal get no parameters.
    if (auto* universal = UniversalComponent::castFrom(component.asUnknown()))
        universal->createParameter(element, model);
}

// The walk reports entering and leaving, but nothing in this builder depends on it, so both
// handlers are empty.
void UniversalComponentBuilder::enterComponent(const ComponentElement&, bool) {}

void UniversalComponentBuilder::enterLoop(const ForeachElement&, bool) {}

} // namespace tz

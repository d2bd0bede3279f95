/*
 * Registers the MP3 and MP2 handler classes under the category that
 * TFilePlaylistItem::GetFileTypeHandler searches.
 */
#include "playlist/file_types/audio_file_types_module.h"

#include "core/contracts/factory.h"
#include "core/translate.h"
#include "playlist/file_types/mp2_file_type_handler.h"
#include "playlist/file_types/mp3_file_type_handler.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TAudioFileTypesModule)

std::string TAudioFileTypesModule::GetDescription() {
    return _("Standard audio file type handlers");
}

void TAudioFileTypesModule::Initialize() {
    IFactory* factory = Instance()->GetFactory();
    // Classes are registered here, not handlers: an item creates its handler later, from the class
    // with the best score. On equal scores the class listed earlier wins.
    factory->RegisterClass(IFileTypeHandler::IID,
                           TBaseFileTypeHandler::FactoryClassOf<TMP3FileTypeHandler>(), 0);
    factory->RegisterClass(IFileTypeHandler::IID,
                           TBaseFileTypeHandler::FactoryClassOf<TMP2FileTypeHandler>(), 0);
}

} // namespace kestrova
